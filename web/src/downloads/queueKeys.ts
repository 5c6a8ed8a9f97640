// Download keys: the text form of a download id, under which the queue keeps its records,
// its persisted entries and its per-download event subscriptions. The native side appends the
// same text to per-download event names.
import '../bigintJson.ts'

/** A download id as the queue computes with it: a job (negative for an upscale) or one file. */
export type QueueDownloadId = bigint | { job_id: bigint; file_id: bigint }

/** A download id as it may arrive: from the native side as numbers, or computed. */
export type AnyDownloadId = number | bigint | { job_id: number | bigint; file_id: number | bigint }

const FILE_KEY = /^(file|render)-([1-9]\d*)-([1-9]\d*)$/
const JOB_KEY = /^-?\d+$/

function integerText(value: number | bigint): string {
  return typeof value === 'bigint' ? value.toString() : BigInt(value).toString()
}

/** "render-J-R" for a render (negative file id), else "file-J-F". */
export function fileQueueKey(jobId: number | bigint, fileId: number | bigint): string {
  const file = typeof fileId === 'bigint' ? fileId : BigInt(fileId)
  if (file < 0n) return 'render-' + integerText(jobId) + '-' + (-file).toString()
  return 'file-' + integerText(jobId) + '-' + file.toString()
}

export function queueKeyOf(downloadId: AnyDownloadId): string {
  if (typeof downloadId === 'object') return fileQueueKey(downloadId.job_id, downloadId.file_id)
  return integerText(downloadId)
}

/** An upscale's download id: its id negated. */
export function upscaleDownloadId(upscale: { id: number | bigint }): bigint {
  return -(typeof upscale.id === 'bigint' ? upscale.id : BigInt(upscale.id))
}

/** The download id of a key; throws for a text that is no download key. */
export function parseQueueKey(key: string): QueueDownloadId {
  const file = FILE_KEY.exec(key)
  if (file) {
    const fileId = BigInt(file[3] ?? '')
    return { job_id: BigInt(file[2] ?? ''), file_id: file[1] === 'render' ? -fileId : fileId }
  }
  // BigInt() would also take blanks, "" and hexadecimal; a key is plain signed decimal.
  if (!JOB_KEY.test(key)) throw new Error('Not a download key: ' + key)
  return BigInt(key)
}
