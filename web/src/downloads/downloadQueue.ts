// The download queue: the front end's one record of the downloads the program runs. It starts
// native downloads, stops them, and reruns the persisted queue at the next start. Its state,
// events, persisted entries and views live in the modules beside it and are re-exported here.
import { invoke, listen } from '../native/bridge.ts'
import type { Unlisten } from '../native/bridge.ts'
import { readAccessToken } from '../auth/session.ts'
import { useUserStore } from '../stores/user.ts'
import { generateDownloadLinksByJobId, hopAvailability, startHop } from '../services/desktopJobService.ts'
import type {
  DownloadLinksAnswer,
  DownloadVideosArgs,
  OutgoingInteger,
  QueueEntry,
  TauriDownloadItem,
  UpscalePackFile,
} from '../types/records.ts'
import { chooseDownloadFolder, downloadFolder } from './downloadFolder.ts'
import { ensureDownloadListeners } from './downloadEventHandlers.ts'
import {
  HOP_LINK,
  beginDownloadRun,
  finishDownloadRun,
  isCurrentRun,
  registeredRun,
  setDownloadFiles,
  state,
  trackDownloadWork,
} from './downloadQueueState.ts'
import type { DownloadRun } from './downloadQueueState.ts'
import { isQueued, persistQueueEntry, readQueue, removeQueueEntry } from './persistedQueue.ts'
import { fileQueueKey, parseQueueKey, queueKeyOf, upscaleDownloadId } from './queueKeys.ts'

export * from './downloadQueueState.ts'
export * from './downloadEventHandlers.ts'
export * from './downloadQueueViews.ts'
export * from './persistedQueue.ts'
export * from './queueKeys.ts'
export { default as HopRouteGlyph } from './HopRouteGlyph.vue'

const DOWNLOAD_CANCELLED = 'Download cancelled'

/** What `runNativeDownload` sends besides the download id. */
export interface NativeDownloadRequest {
  items: TauriDownloadItem[]
  totalFilesSize: number
  downloadPath: string
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error
  return error instanceof Error ? error.message : String(error)
}

// The signed-in user's id as text; nothing when none is known (the store logs a failure).
async function currentUserId(): Promise<string | null> {
  try {
    return await useUserStore().resolveCurrentUserId()
  } catch (error) {
    console.error('Failed to resolve current user id', error)
    return null
  }
}

/** The current user's id when that user may use HOP. */
export async function resolveHopUserId(): Promise<string | undefined> {
  try {
    const userId = await currentUserId()
    if (userId === null) return undefined
    return (await hopAvailability(userId)).available ? userId : undefined
  } catch {
    return undefined
  }
}

/** The items of a links answer for the item `jobId`. */
export function downloadItemsOf(jobId: OutgoingInteger, answer: DownloadLinksAnswer): TauriDownloadItem[] {
  return answer.data.map((file) => ({
    download_id: jobId,
    job_file_id: file.id,
    path: file.path,
    filename: file.filename,
    filesize: file.size,
    url: file.url,
  }))
}

// While one cancel of the run is pending, further requests share it.
function requestCancel(run: DownloadRun): Promise<unknown> {
  if (run.cancelRequest !== undefined) return run.cancelRequest
  const call = invoke('cancel_download', { downloadId: parseQueueKey(run.jobId) })
  run.cancelRequest = call
  const clear = (): void => {
    if (run.cancelRequest === call) delete run.cancelRequest
  }
  call.then(clear, clear)
  return call
}

/**
 * Runs `download_videos` for the run's key; with `hopUserId` through HOP. Answers true when
 * it ended without a cancel, false when the run was cancelled or stopped being current.
 */
export async function runNativeDownload(
  run: DownloadRun,
  request: NativeDownloadRequest,
  hopUserId?: string,
): Promise<boolean> {
  if (hopUserId !== undefined) await ensureDownloadListeners()
  const key = run.jobId
  let unlisten: Unlisten | null = null
  try {
    // A stop pressed before the native side had registered the download is sent again once
    // the download shows its first progress.
    unlisten = await listen('DOWNLOAD_JOB_PROGRESS_' + key, () => {
      run.nativeStarted = true
      if (run.cancelled && run.nativeInvocation !== undefined) requestCancel(run).catch(() => {})
    })
    if (!isCurrentRun(run)) return false
    const record = state.jobs[key]
    if (record !== undefined) record.viaHop = hopUserId !== undefined
    const args: DownloadVideosArgs = {
      downloadId: parseQueueKey(key),
      items: request.items,
      totalFilesSize: request.totalFilesSize,
      downloadPath: request.downloadPath,
    }
    if (hopUserId !== undefined) {
      const token = readAccessToken()
      const userId = await currentUserId()
      const hopItems = request.items.length > 0 && request.items.every((item) => HOP_LINK.test(item.url))
      if (!token || userId !== hopUserId || !hopItems) throw new Error('HOP download unavailable')
      args.hopSession = token
    }
    if (!isCurrentRun(run)) return false
    const invocation = invoke('download_videos', args)
    run.nativeInvocation = invocation
    try {
      await invocation
    } catch (error) {
      if (run.cancelled) return false
      throw error
    }
    return !run.cancelled
  } finally {
    if (unlisten !== null) await Promise.resolve(unlisten()).catch(() => {})
  }
}

/** Stops the key's download; resolves once the cancellation is complete. */
export async function stopDownload(key: string): Promise<void> {
  const record = state.jobs[key]
  if (record === undefined || record.stopping) return
  record.stopping = true
  const run = registeredRun(key)
  if (run !== undefined) run.cancelled = true
  removeQueueEntry(key)
  try {
    if (run?.nativeInvocation !== undefined) {
      // false: nothing registered yet. When the download has shown progress meanwhile it is
      // registered now; otherwise its first progress event sends the cancel.
      const answered = await requestCancel(run)
      if (answered === false && run.nativeStarted) await requestCancel(run)
      await run.nativeInvocation.catch(() => {})
      if (run.cancelRequest !== undefined) await run.cancelRequest
    } else if (run === undefined) {
      await invoke('cancel_download', { downloadId: parseQueueKey(key) })
    }
    // A run that has not made its native call gives up at its next check.
  } finally {
    const current = state.jobs[key]
    if (current !== undefined) current.stopping = false
  }
  finishDownloadRun(key, run)
}

// One start of a single key: the run, the folder, then the action; the run always ends.
async function runSingleKey(
  key: string,
  title: string,
  action: (run: DownloadRun, folder: string) => Promise<boolean>,
): Promise<boolean> {
  const run = beginDownloadRun(key, title)
  if (run === null) return false
  try {
    const folder = downloadFolder() ?? (await chooseDownloadFolder())
    if (folder === null || !isCurrentRun(run)) return false
    return await action(run, folder)
  } catch (error) {
    if (run.cancelled) return false
    throw error
  } finally {
    finishDownloadRun(key, run)
  }
}

// The HOP download of one file, render or upscale key into the folder itself.
async function startSingleHop(run: DownloadRun, folder: string, hopUserId: string, title: string): Promise<boolean> {
  const key = run.jobId
  const id = parseQueueKey(key)
  const single =
    typeof id === 'object'
      ? { jobId: id.job_id, fileId: id.file_id, expected: id.file_id, kind: id.file_id < 0n ? 'render' : 'file' }
      : { jobId: id, fileId: undefined, expected: -id, kind: 'upscale' }
  const stillOurs = async (): Promise<boolean> => (await currentUserId()) === hopUserId && isCurrentRun(run)
  if (!(await stillOurs())) return false
  const answer = single.fileId === undefined ? await startHop(single.jobId) : await startHop(single.jobId, single.fileId)
  if (!(await stillOurs())) return false
  const [file] = answer.data
  if (
    answer.data.length !== 1 ||
    file === undefined ||
    BigInt(file.id) !== single.expected ||
    !(file.size > 0) ||
    !HOP_LINK.test(file.url) ||
    file.size !== answer.total_files_size ||
    (single.kind !== 'file' && file.path !== '' && file.path !== '/')
  ) {
    throw new Error('Unexpected HOP file')
  }
  setDownloadFiles(key, [file], title)
  const label =
    single.kind === 'render'
      ? 'Render ' + (-single.expected).toString()
      : (single.kind === 'file' ? 'File ' : 'Upscale ') + single.expected.toString()
  persistQueueEntry(key, label, folder, hopUserId)
  const item: TauriDownloadItem = {
    download_id: single.jobId,
    job_file_id: file.id,
    path: '',
    filename: file.filename,
    filesize: file.size,
    url: file.url,
  }
  const finished = await runNativeDownload(run, { items: [item], totalFilesSize: file.size, downloadPath: folder }, hopUserId)
  if (finished) removeQueueEntry(key)
  return finished
}

/** Downloads one file of an item through HOP; a negative `fileId` is a render. */
export function startFileHop(
  jobId: number | bigint,
  fileId: number | bigint,
  title: string,
  hopUserId: string,
): Promise<boolean> {
  return runSingleKey(fileQueueKey(jobId, fileId), title, (run, folder) =>
    startSingleHop(run, folder, hopUserId, title),
  )
}

const UPSCALE_TITLE_NAME_LENGTH = 50

/** "Upscale <id>", " - " and the cleaned title when it has one, and ".mp4". */
export function upscaleFileName(upscale: Pick<UpscalePackFile, 'id' | 'title'>): string {
  const cleaned = upscale.title
    .replace(/\.mp4$/i, '')
    .replace(/[^\p{L}\p{N} ._()-]+/gu, '_')
    .trim()
  const titled = cleaned === '' ? '' : ' - ' + Array.from(cleaned).slice(0, UPSCALE_TITLE_NAME_LENGTH).join('')
  return 'Upscale ' + String(upscale.id) + titled + '.mp4'
}

function mayDownloadUpscale(upscale: UpscalePackFile): boolean {
  return (
    (upscale.is_current_user_owner || upscale.is_current_user_bought) &&
    !upscale.is_drive_fail &&
    upscale.download_unavailable_reason !== 'server_offline' &&
    Boolean(upscale.mp4_url)
  )
}

async function upscaleAddress(mp4Url: string): Promise<string> {
  let address: URL
  try {
    address = new URL(mp4Url, String(await invoke('api_url')))
  } catch {
    throw new Error('Invalid file link')
  }
  if (address.protocol !== 'http:' && address.protocol !== 'https:') throw new Error('Invalid file link')
  return address.toString()
}

/** Downloads an AI upscale: through HOP with `hopUserId`, else directly (not persisted). */
export function startUpscaleDownload(upscale: UpscalePackFile, hopUserId?: string): Promise<boolean> {
  if (!mayDownloadUpscale(upscale)) return Promise.resolve(false)
  const downloadId = upscaleDownloadId(upscale)
  const key = queueKeyOf(downloadId)
  return runSingleKey(key, upscale.title, async (run, folder) => {
    if (hopUserId !== undefined) return startSingleHop(run, folder, hopUserId, upscale.title)
    const url = await upscaleAddress(upscale.mp4_url ?? '')
    const filename = upscaleFileName(upscale)
    const size = upscale.size ?? 0
    if (!isCurrentRun(run)) return false
    removeQueueEntry(key)
    setDownloadFiles(key, [{ id: upscale.id, filename, size }], upscale.title)
    const item: TauriDownloadItem = {
      download_id: downloadId,
      job_file_id: BigInt(upscale.id),
      path: '',
      filename,
      filesize: size,
      url,
    }
    return runNativeDownload(run, { items: [item], totalFilesSize: size, downloadPath: folder })
  })
}

async function rerunEntry(entry: QueueEntry, userId: string | null): Promise<void> {
  const key = entry.jobId
  if (entry.hopUserId !== undefined && entry.hopUserId !== userId) return
  if (!isQueued(key)) return
  let id: ReturnType<typeof parseQueueKey>
  try {
    id = parseQueueKey(key)
  } catch (error) {
    console.error('[tauri-download-queue] failed to rerun persisted download job', key, error)
    return
  }
  const run = beginDownloadRun(key, entry.title)
  if (run === null) return
  try {
    if (typeof id === 'object' || id < 0n) {
      // A single file of a direct download is never persisted: only HOP entries rerun.
      if (entry.hopUserId !== undefined) await startSingleHop(run, entry.downloadRoot, entry.hopUserId, entry.title)
      return
    }
    const answer = entry.hopUserId !== undefined ? await startHop(id) : await generateDownloadLinksByJobId(id)
    if (!isCurrentRun(run)) return
    setDownloadFiles(key, answer.data, entry.title)
    const finished = await runNativeDownload(
      run,
      { items: downloadItemsOf(id, answer), totalFilesSize: answer.total_files_size, downloadPath: entry.downloadRoot },
      entry.hopUserId,
    )
    if (finished) removeQueueEntry(key)
  } catch (error) {
    if (!run.cancelled && errorText(error) !== DOWNLOAD_CANCELLED) {
      console.error('[tauri-download-queue] failed to rerun persisted download job', key, error)
    }
  } finally {
    finishDownloadRun(key, run)
  }
}

let resumed = false

/** Reruns the persisted queue once per page load, one entry after the other. */
export async function resumeQueuedDownloads(): Promise<void> {
  if (resumed) return
  resumed = true
  await trackDownloadWork(async () => {
    const entries = readQueue()
    if (entries.length === 0) return
    const userId = await currentUserId()
    for (const entry of entries) await rerunEntry(entry, userId)
  })
}
