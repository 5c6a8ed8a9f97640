// The four global download events and how each changes the queue's records. Progress keeps
// every value but refreshes the displayed rates at most every 5 s (all files together) and the
// displayed bytes at most once a second per file, so list texts do not flicker.
import { listen } from '../native/bridge.ts'
import type { Unlisten } from '../native/bridge.ts'
import { DOWNLOAD_EVENT_GUARDS } from '../types/guards.ts'
import type { DownloadEventPayloads, DownloadFileProgress, HopStatus } from '../types/records.ts'
import { queueKeyOf } from './queueKeys.ts'
import { finishDownloadRun, state } from './downloadQueueState.ts'
import type { DownloadFileRecord, DownloadRecord } from './downloadQueueState.ts'

export const RATE_REFRESH_MS = 5000
export const BYTES_REFRESH_MS = 1000
const MEBIBYTE = 1024 * 1024

/** The global events the queue follows. */
export type GlobalDownloadEvent =
  | 'DOWNLOAD_HOP_STATUS'
  | 'DOWNLOAD_JOB_FILE_PROGRESS'
  | 'DOWNLOAD_JOB_FILE_FINISHED'
  | 'DOWNLOAD_JOB_FINISHED'

export const DOWNLOAD_EVENTS: readonly GlobalDownloadEvent[] = [
  'DOWNLOAD_HOP_STATUS',
  'DOWNLOAD_JOB_FILE_PROGRESS',
  'DOWNLOAD_JOB_FILE_FINISHED',
  'DOWNLOAD_JOB_FINISHED',
]

export type DownloadEventHandlers = {
  [E in GlobalDownloadEvent]: (payload: DownloadEventPayloads[E]) => void
}

function fileOf(payload: { download_id: DownloadFileProgress['download_id']; job_file_id: number }):
  | { record: DownloadRecord; file: DownloadFileRecord }
  | null {
  const record = state.jobs[queueKeyOf(payload.download_id)]
  const file = record?.files[String(payload.job_file_id)]
  return record && file ? { record, file } : null
}

function onHopStatus(payload: HopStatus): void {
  const found = fileOf(payload)
  if (found === null) return
  const { record, file } = found
  if (!record.viaHop || record.stopping || file.status === 'completed' || file.status === 'failed') return
  file.hopState = payload.state
  file.pendingTransferRateBytes = 0
  file.transferRateBytes = 0
  if (typeof payload.state === 'object' && 'Failed' in payload.state) {
    file.status = 'failed'
    state.lastHopFailure = { jobId: record.id, message: file.filename + ' · ' + payload.state.Failed }
  }
}

// null until the first progress event.
let ratesRefreshedAt: number | null = null

function onFileProgress(payload: DownloadFileProgress): void {
  const found = fileOf(payload)
  if (found === null) return
  const { file } = found
  const transferred = payload.transferred
  if (transferred > 0) delete file.hopState
  const firstBytes = file.status === 'queued' && transferred > 0
  const percentage = payload.percentage ?? 0
  file.status = percentage >= 100 ? 'completed' : transferred > 0 ? 'active' : 'queued'
  file.pendingTransferRateBytes = file.status === 'active' ? (payload.transfer_rate ?? 0) * MEBIBYTE : 0
  file.pendingTransferredBytes = transferred
  if (payload.filesize > 0) file.filesize = payload.filesize

  const now = Date.now()
  if (ratesRefreshedAt === null || now - ratesRefreshedAt >= RATE_REFRESH_MS) {
    ratesRefreshedAt = now
    for (const record of Object.values(state.jobs)) {
      for (const each of Object.values(record.files)) each.transferRateBytes = each.pendingTransferRateBytes
    }
  }
  if (firstBytes || now - file.transferredFlushedAt >= BYTES_REFRESH_MS) {
    file.transferredBytes = file.pendingTransferredBytes
    file.transferredFlushedAt = now
  }
}

function onFileFinished(payload: DownloadFileProgress): void {
  const found = fileOf(payload)
  if (found === null) return
  const { file } = found
  file.status = 'completed'
  delete file.hopState
  file.pendingTransferRateBytes = 0
  file.transferRateBytes = 0
  if (payload.filesize > 0) file.filesize = payload.filesize
  file.pendingTransferredBytes = file.filesize
  file.transferredBytes = file.filesize
}

// By event name; each receives a payload of the right shape only.
export const downloadEventHandlers: DownloadEventHandlers = {
  DOWNLOAD_HOP_STATUS: onHopStatus,
  DOWNLOAD_JOB_FILE_PROGRESS: onFileProgress,
  DOWNLOAD_JOB_FILE_FINISHED: onFileFinished,
  // Removes only a record that no run owns.
  DOWNLOAD_JOB_FINISHED: (payload) => finishDownloadRun(queueKeyOf(payload.download_id)),
}

function subscribe<E extends GlobalDownloadEvent>(name: E): Promise<Unlisten> {
  const isPayload: (value: unknown) => value is DownloadEventPayloads[E] = DOWNLOAD_EVENT_GUARDS[name]
  return listen(name, (event) => {
    const payload = event?.payload
    if (isPayload(payload)) downloadEventHandlers[name](payload)
  })
}

let listening: Promise<Unlisten[]> | null = null

async function subscribeAll(): Promise<Unlisten[]> {
  const results = await Promise.allSettled(DOWNLOAD_EVENTS.map(subscribe))
  const failed = results.find((result) => result.status === 'rejected')
  if (!failed) return results.flatMap((result) => (result.status === 'fulfilled' ? [result.value] : []))
  // Drop the subscriptions that did succeed, so the next try does not deliver twice.
  await Promise.allSettled(
    results.flatMap((result) => (result.status === 'fulfilled' ? [result.value()] : [])),
  )
  throw failed.reason
}

// Subscribes once to the four global download events. A failed subscription is retried by
// the next call.
export function ensureDownloadListeners(): Promise<Unlisten[]> {
  if (listening === null) {
    listening = subscribeAll().catch((error: unknown) => {
      listening = null
      throw error
    })
  }
  return listening
}
