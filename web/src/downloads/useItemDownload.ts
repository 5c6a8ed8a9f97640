// The state and actions of one item's download control: its Saved state against the download
// folder, starting the whole item directly or through HOP, stopping it, and the item's own
// progress events. Stale continuations are dropped by the run token (start) and by a
// generation number (saved-state checks).
import { computed, onBeforeUnmount, onMounted, ref, shallowRef, watch } from 'vue'
import type { Ref, UnwrapNestedRefs } from 'vue'
import { isDesktopRuntime, platformName } from '../native/bridge.ts'
import {
  beginDownloadRun,
  downloadItemsOf,
  downloadJobs,
  finishDownloadRun,
  hasDownload,
  isCurrentRun,
  isDownloadStopping,
  persistQueueEntry,
  removeQueueEntry,
  resolveHopUserId,
  runNativeDownload,
  setDownloadFiles,
  state,
  stopDownload,
} from './downloadQueue.ts'
import { chooseDownloadFolder, downloadFolder, onDownloadFolderChange } from './downloadFolder.ts'
import { markFileSaved, savedFilesSummary, syncSavedFiles } from './savedFiles.ts'
import type { SavedFilesSummary } from './savedFiles.ts'
import { createProgressCoalescer } from './progressCoalescer.ts'
import { generateDownloadLinks, startHop } from '../services/desktopJobService.ts'
import { createEventSubscriptions } from './eventSubscriptions.ts'
import type { EventSubscriptions } from './eventSubscriptions.ts'
import { whenShown } from './whenShown.ts'
import { itemDownloadFolder } from './itemDownloadFolder.ts'
import type {
  DownloadFileProgress,
  DownloadJobProgress,
  DownloadLinkFile,
  JobItem,
} from '../types/records.ts'

export type DownloadItem = Pick<
  JobItem,
  'id' | 'title' | 'job_type' | 'files_count' | 'is_completed' | 'is_in_archive' | 'status_enum' | 'is_moved_to_plex'
>

export type DownloadRoute = 'hop' | 'direct'

const HOP_TYPES = new Set(['siterip', 'upload', 'seedbox', 'movie'])
const PROGRESS_INTERVAL_MS = 500
const MIB = 1024 * 1024

type HopFacts = Pick<DownloadItem, 'job_type' | 'is_moved_to_plex' | 'status_enum'>

// The last Saved state each item's control found, with the item folder it was found in. A
// control made again for the same item (its page of the list came back near the window) shows
// it until its own check, when it comes into view, tells it afresh; so a card coming back does
// not first show "Download files" for an item that is saved.
const lastSavedStates = new Map<string, { root: string; summary: SavedFilesSummary }>()

export function isHopCapable(item: HopFacts): boolean {
  return !item.is_moved_to_plex && HOP_TYPES.has(item.job_type)
}

export function isHopReady(item: HopFacts): boolean {
  return isHopCapable(item) && item.status_enum === 'completed'
}

/** In Trash or removed by the service: its files are not there to copy until it is restored. */
export function isRemovedItem(item: Pick<DownloadItem, 'is_in_archive' | 'status_enum'>): boolean {
  return item.is_in_archive || item.status_enum === 'removed'
}

export interface ProgressFigures {
  totalBytes: number
  doneBytes: number
  percent: number
  /** Bytes per second of the files still running. */
  speedBytes: number
}

export function progressFigures(
  progress: DownloadJobProgress | null,
  files: readonly DownloadFileProgress[],
  knownTotal: number,
): ProgressFigures {
  const fileTotal = files.reduce((sum, file) => sum + file.filesize, 0)
  const totalBytes =
    progress !== null && progress.total_files_size > 0 ? progress.total_files_size : knownTotal > 0 ? knownTotal : fileTotal
  const doneBytes = files.reduce((sum, file) => sum + (file.filesize * (file.percentage ?? 0)) / 100, 0)
  const percent = files.length === 0 || totalBytes <= 0 ? 0 : Math.min(100, (doneBytes / totalBytes) * 100)
  const speedBytes = files
    .filter((file) => (file.percentage ?? 0) < 100)
    .reduce((sum, file) => sum + (file.transfer_rate ?? 0) * MIB, 0)
  return { totalBytes, doneBytes, percent, speedBytes }
}

/**
 * `element` is the control's own element: its first check of the saved files waits until it
 * comes into view, so a page of cards is painted before their checks run.
 */
export function useItemDownload(item: Ref<DownloadItem>, element: Ref<Element | null> = ref(null)) {
  const key = computed(() => String(item.value.id))
  const loading_links = ref(false)
  const hopUserId = ref<string | null>(null)
  const progress = shallowRef<DownloadJobProgress | null>(null)
  const progress_files = ref<DownloadFileProgress[]>([])
  const active_route = ref<DownloadRoute | null>(null)
  const download_root = ref<string | null>(null)
  const download_items = shallowRef<DownloadLinkFile[]>([])
  const download_total_files_size = ref(0)
  const completed_download_summary = shallowRef<SavedFilesSummary | null>(null)
  const hopError = ref(false)

  let generation = 0
  // Counts the items the control has been given, so a run's continuations stay with its item.
  let binding = 0

  // Read through the reactive record so the computed value follows it.
  const running = computed(() => state.jobs[key.value] !== undefined)
  const stopping = computed(() => isDownloadStopping(key.value))
  const view = computed(() => downloadJobs.value.find((job) => job.id === key.value) ?? null)
  const preparing = computed(() => running.value && (loading_links.value || (view.value?.preparing ?? true)))
  const waitingForFirstPart = computed(() => !loading_links.value && view.value?.waitingForFirstPart === true)
  const route = computed<DownloadRoute>(
    () => active_route.value ?? (state.jobs[key.value]?.viaHop === true ? 'hop' : 'direct'),
  )
  const saved = computed(() => {
    const summary = completed_download_summary.value
    return summary !== null && summary.totalFilesCount > 0 && summary.completedFilesCount >= summary.totalFilesCount
  })
  const figures = computed(() =>
    progressFigures(progress.value, progress_files.value, download_total_files_size.value),
  )
  const hopCapable = computed(() => isHopCapable(item.value))
  const hopReady = computed(() => isHopReady(item.value))
  const delivered = computed(() => item.value.is_completed && !item.value.is_in_archive)
  const removed = computed(() => isRemovedItem(item.value))

  function folderOf(root: string): string {
    return itemDownloadFolder(item.value, root, platformName())
  }

  function showSummary(root: string | null, summary: SavedFilesSummary | null): void {
    completed_download_summary.value = summary
    if (root === null || summary === null) lastSavedStates.delete(key.value)
    else lastSavedStates.set(key.value, { root, summary })
  }

  function refreshSummary(): void {
    const root = download_root.value
    showSummary(
      root,
      root === null ? null : savedFilesSummary(root, item.value.id, download_items.value, download_total_files_size.value),
    )
  }

  /** Rechecks which files are in `folder` (the stored download folder when not given). */
  async function verifySavedFiles(folder: string | null = downloadFolder()): Promise<void> {
    const mine = ++generation
    if (folder === null) {
      download_root.value = null
      download_items.value = []
      download_total_files_size.value = 0
      showSummary(null, null)
      return
    }
    try {
      const answer = await generateDownloadLinks(item.value)
      const root = folderOf(folder)
      if (mine !== generation) return
      download_root.value = root
      download_items.value = answer.data
      download_total_files_size.value = answer.total_files_size
      await syncSavedFiles(root, item.value.id, answer.data)
      if (mine !== generation) return
      showSummary(root, savedFilesSummary(root, item.value.id, answer.data, answer.total_files_size))
    } catch {
      // The previous Saved state stays.
    }
  }

  async function startItemDownload(via: DownloadRoute): Promise<void> {
    if (saved.value || removed.value || hasDownload(key.value)) return
    const userId = hopUserId.value
    if (via === 'hop' && userId === null) return
    hopError.value = false
    const jobKey = key.value
    const title = item.value.title
    const run = beginDownloadRun(jobKey, title)
    if (run === null) return
    const bound = binding
    const current = (): boolean => isCurrentRun(run) && bound === binding
    loading_links.value = true
    active_route.value = via
    generation += 1
    try {
      const root = downloadFolder() ?? (await chooseDownloadFolder())
      if (root === null || !current()) return
      const answer = via === 'hop' ? await startHop(item.value.id) : await generateDownloadLinks(item.value)
      if (!current()) return
      const folder = folderOf(root)
      download_root.value = folder
      download_items.value = answer.data
      download_total_files_size.value = answer.total_files_size
      await syncSavedFiles(folder, item.value.id, answer.data)
      if (!current()) return
      refreshSummary()
      loading_links.value = false
      progress.value = null
      progress_files.value = []
      setDownloadFiles(jobKey, answer.data, title)
      persistQueueEntry(jobKey, title, folder, via === 'hop' ? (userId ?? undefined) : undefined)
      const finished = await runNativeDownload(
        run,
        { items: downloadItemsOf(item.value.id, answer), totalFilesSize: answer.total_files_size, downloadPath: folder },
        via === 'hop' ? (userId ?? undefined) : undefined,
      )
      if (finished) {
        removeQueueEntry(jobKey)
        if (bound === binding) void verifySavedFiles(root)
      }
    } catch {
      // A failed direct download keeps its queue entry and is rerun at the next start.
      if (via === 'hop' && !run.cancelled && bound === binding) hopError.value = true
    } finally {
      if (bound === binding) loading_links.value = false
      finishDownloadRun(jobKey, run)
    }
  }

  function stop(): void {
    stopDownload(key.value).catch(() => {})
  }

  function dismissHopError(): void {
    hopError.value = false
  }

  // Per-item events count only while the item has a download record that is not stopping.
  const counting = (): boolean => hasDownload(key.value) && !isDownloadStopping(key.value)

  function putFile(payload: DownloadFileProgress): void {
    const index = progress_files.value.findIndex((file) => file.job_file_id === payload.job_file_id)
    if (index === -1) progress_files.value.push(payload)
    else progress_files.value[index] = payload
  }

  const coalescer = createProgressCoalescer((payload: DownloadFileProgress) => {
    if (counting()) putFile(payload)
  }, PROGRESS_INTERVAL_MS)

  function onFileFinished(payload: DownloadFileProgress): void {
    coalescer.drop(payload.job_file_id)
    putFile(payload)
    const file = download_items.value.find((entry) => entry.id === payload.job_file_id)
    const root = download_root.value
    if (file !== undefined && root !== null) {
      markFileSaved(root, item.value.id, file)
      refreshSummary()
    }
  }

  // The item's own events count only while it has a download record, so the control
  // subscribes when a record appears and ends the subscriptions with it: an idle card holds
  // none. A record is created before its links are asked for, so the subscriptions are in
  // place before the native download can send anything.
  let subscriptions: EventSubscriptions | null = null

  function subscribe(jobKey: string): void {
    const set = createEventSubscriptions()
    subscriptions = set
    const onJob = (payload: DownloadJobProgress): void => {
      if (counting()) progress.value = payload
    }
    set.on('DOWNLOAD_JOB_PROGRESS', jobKey, onJob)
    set.on('DOWNLOAD_JOB_FINISHED', jobKey, onJob)
    set.on('DOWNLOAD_JOB_FILE_PROGRESS', jobKey, (payload) => {
      if (counting()) coalescer.push(payload)
    })
    set.on('DOWNLOAD_JOB_FILE_FINISHED', jobKey, (payload) => {
      if (counting()) onFileFinished(payload)
    })
  }

  function unsubscribe(): void {
    subscriptions?.close()
    subscriptions = null
  }

  // What a run showed: gone with its record, or when the control is given another item.
  function clearRun(): void {
    coalescer.cancel()
    loading_links.value = false
    progress.value = null
    progress_files.value = []
    active_route.value = null
  }

  watch(running, (now) => {
    if (!now) clearRun()
  })

  let unlistenFolder: (() => void) | null = null
  let stopWatchingRecord: (() => void) | null = null
  let cancelFirstCheck: (() => void) | null = null
  // Until the first check has run, a folder change only changes the folder it will check.
  let checked = false
  let firstCheckFolder: string | null | undefined

  // The first check of the item shown, once the control is in view; until then the Saved state
  // found last for the same item, if any.
  function bind(): void {
    checked = false
    firstCheckFolder = undefined
    cancelFirstCheck?.()
    cancelFirstCheck = whenShown(element.value, () => {
      checked = true
      cancelFirstCheck = null
      void verifySavedFiles(firstCheckFolder === undefined ? downloadFolder() : firstCheckFolder)
    })
    const folder = downloadFolder()
    const remembered = lastSavedStates.get(key.value)
    if (!checked && folder !== null && remembered !== undefined && remembered.root === folderOf(folder)) {
      download_root.value = remembered.root
      completed_download_summary.value = remembered.summary
    }
  }

  // A control of the list's card pool is given another item once its own is far from the
  // window (never while that one downloads): it starts afresh, as a new control would.
  watch(key, () => {
    if (!isDesktopRuntime()) return
    generation += 1
    binding += 1
    clearRun()
    download_root.value = null
    download_items.value = []
    download_total_files_size.value = 0
    completed_download_summary.value = null
    hopError.value = false
    bind()
  })

  onMounted(() => {
    if (!isDesktopRuntime()) return
    resolveHopUserId()
      .then((userId) => {
        hopUserId.value = userId ?? null
      })
      .catch(() => {})
    stopWatchingRecord = watch(
      () => (running.value ? key.value : null),
      (jobKey) => {
        unsubscribe()
        if (jobKey !== null) subscribe(jobKey)
      },
      { immediate: true, flush: 'sync' },
    )
    unlistenFolder = onDownloadFolderChange((folder) => {
      if (checked) void verifySavedFiles(folder)
      else firstCheckFolder = folder
    })
    bind()
  })

  onBeforeUnmount(() => {
    coalescer.cancel()
    stopWatchingRecord?.()
    unsubscribe()
    unlistenFolder?.()
    cancelFirstCheck?.()
  })

  return {
    item,
    key,
    loading_links,
    hopUserId,
    progress,
    progress_files,
    active_route,
    download_root,
    download_items,
    download_total_files_size,
    completed_download_summary,
    hopError,
    running,
    stopping,
    preparing,
    waitingForFirstPart,
    route,
    saved,
    figures,
    hopCapable,
    hopReady,
    delivered,
    removed,
    verifySavedFiles,
    startItemDownload,
    stop,
    dismissHopError,
  }
}

export type ItemDownload = ReturnType<typeof useItemDownload>

/** The control's state as its layouts read it (refs unwrapped). */
export type ItemDownloadState = UnwrapNestedRefs<ItemDownload>
