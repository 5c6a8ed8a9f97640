// The state and actions of one file download control: its versions, which route (direct or
// HOP) each can use, the running download of the active version, and the interruption notes
// that its starts and stops leave behind.
import { computed, ref } from 'vue'
import type { Ref } from 'vue'
import { isDesktopRuntime } from '../native/bridge.ts'
import {
  downloadJobs,
  isDownloadStopping,
  isHopQueueEntry,
  removeQueueEntry,
  startUpscaleDownload,
  state,
  stopDownload,
} from './downloadQueue.ts'
import { upscaleDownloadId } from './queueKeys.ts'
import { prettyBytes } from '../components/prettyBytes.ts'
import { buildVersions } from './downloadVersions.ts'
import type { DownloadVersion } from './downloadVersions.ts'
import { chosenRoutes, clearNote, interruptionNotes, nextLocalKey, setNote } from './downloadNotes.ts'
import type { FileRoute, InterruptionNote } from './downloadNotes.ts'
import type { FileVersionRecord, MediaFacts, UpscalePackFile } from '../types/records.ts'

export interface RenderHop {
  queueId: string
  start: () => Promise<unknown>
}

export interface DownloadLinkInput {
  object: FileVersionRecord | null
  originalFfprobe: MediaFacts | null
  downloadHistorySourceFfprobes: Record<string, MediaFacts>
  downloadUrl: string | null
  downloadHistory: FileVersionRecord[]
  downloadEnabled: boolean
  showTranscodeButton: boolean
  showEnhanceButton: boolean
  upscaleVideo: UpscalePackFile | null
  hopUserId: string | null
  downloadQueueId: string | null
  objectDownload: ((route: FileRoute) => unknown) | null
  renderHop: ((renderId: number) => RenderHop) | null
}

export interface DownloadLinkEvents {
  download: () => void
  downloadHop: () => void
  openTranscode: () => void
  openEnhance: () => void
}

export const HOP_INTERRUPTED = 'HOP interrupted. Try HOP again or use Download for a direct transfer.'
export const UPSCALE_INTERRUPTED = 'Download interrupted. Reopen the pack to refresh the link.'
export const DOWNLOAD_INTERRUPTED = 'Download interrupted. Try again.'
export const STOP_FAILED = 'Could not stop the download. Try again.'
export const SERVER_OFFLINE = 'server_offline'

const VIDEO_NAME = /\.(mp4|m4v|mkv|mov|avi|wmv|webm|flv|ts|mpg|mpeg)$/i

/** The upscale as an AI record: its own address, no history. */
function upscaleRecord(upscale: UpscalePackFile): FileVersionRecord {
  return {
    id: upscale.id,
    title: upscale.title,
    size: upscale.size ?? null,
    mp4_url: upscale.mp4_url,
    conversion: { type: 'ai', status: 'completed' },
    download_unavailable_reason: upscale.download_unavailable_reason,
  }
}

// Only addresses a browser would follow for a download; anything else stays put.
function goTo(address: string | null): void {
  if (address === null) return
  let url: URL
  try {
    url = new URL(address, window.location.href)
  } catch {
    return
  }
  if (url.protocol === 'http:' || url.protocol === 'https:') window.location.assign(url.href)
}

export function useDownloadVersions(input: Ref<DownloadLinkInput>, events: DownloadLinkEvents) {
  const isUpscale = computed(() => input.value.upscaleVideo !== null)
  const objectRecord = computed<FileVersionRecord | null>(() =>
    input.value.upscaleVideo !== null ? upscaleRecord(input.value.upscaleVideo) : input.value.object,
  )
  const objectAddress = computed(() =>
    input.value.upscaleVideo !== null ? input.value.upscaleVideo.mp4_url : input.value.downloadUrl,
  )
  const canDownload = computed(() => input.value.downloadEnabled || Boolean(objectAddress.value))
  const isDownloadServerOffline = computed(
    () => objectRecord.value?.download_unavailable_reason === SERVER_OFFLINE,
  )
  const versions = computed<DownloadVersion[]>(() => {
    const object = objectRecord.value
    if (object === null) return []
    return buildVersions({
      object,
      downloadUrl: objectAddress.value,
      history: isUpscale.value ? [] : input.value.downloadHistory,
      canDownload: canDownload.value,
      offline: isDownloadServerOffline.value,
      context: {
        originalMedia: input.value.originalFfprobe,
        sourceMedia: input.value.downloadHistorySourceFfprobes,
        sourceSize: input.value.object?.size ?? 0,
      },
    })
  })
  const isVideo = computed(() => VIDEO_NAME.test(objectRecord.value?.filename ?? objectRecord.value?.path ?? ''))
  const hasAiVersion = computed(() => versions.value.some((version) => version.kind === 'ai'))
  const hasEnhanceAction = computed(() => input.value.showEnhanceButton && isVideo.value && !isUpscale.value)
  const hasTranscodeAction = computed(() => input.value.showTranscodeButton && isVideo.value && !isUpscale.value)
  const largestSize = computed(() => Math.max(0, ...versions.value.map((version) => version.sizeBytes)))
  const hasQualityMetrics = computed(() => versions.value.some((version) => version.scores?.vmaf != null))
  const recommended = computed(() => {
    let best: DownloadVersion | null = null
    for (const version of versions.value) {
      const vmaf = version.scores?.vmaf ?? null
      if (vmaf !== null && (best === null || vmaf > (best.scores?.vmaf ?? -1))) best = version
    }
    return best
  })

  /** Downloads a version as a web page does: the host's download action or its address. */
  function downloadVersion(version: DownloadVersion): void {
    if (version.isObject) {
      if (canDownload.value) events.download()
      return
    }
    goTo(version.url)
  }

  return {
    isUpscale,
    objectRecord,
    canDownload,
    isDownloadServerOffline,
    hasTranscodeAction,
    hasEnhanceAction,
    versions,
    recommended,
    largestSize,
    hasAiVersion,
    hasQualityMetrics,
    downloadVersion,
    openTranscodeModal: events.openTranscode,
    openAiEnhanceModal: events.openEnhance,
  }
}

// Records are read through the reactive state (not `hasDownload`) so computed values follow them.
export function useDownloadRoute(input: Ref<DownloadLinkInput>, events: DownloadLinkEvents) {
  const versionState = useDownloadVersions(input, events)
  const { versions, isUpscale } = versionState
  const isDesktop = isDesktopRuntime()
  const localKey = nextLocalKey()

  const objectVersion = computed(() => versions.value.find((version) => version.isObject) ?? null)
  const offline = computed(() => versionState.isDownloadServerOffline.value)

  function canHop(version: DownloadVersion | null): boolean {
    if (version === null || !isDesktop || input.value.hopUserId === null) return false
    if (isUpscale.value) return version.isObject && Boolean(input.value.upscaleVideo?.mp4_url)
    if (version.kind === 'original') return version.isObject
    return version.renderId !== null && input.value.renderHop !== null
  }

  const hopOffered = computed(() => versions.value.some(canHop))

  function keyOf(version: DownloadVersion): string | null {
    const upscale = input.value.upscaleVideo
    if (upscale !== null) return upscaleDownloadId(upscale).toString()
    if (version.renderId === null) return version.isObject ? input.value.downloadQueueId : null
    return input.value.renderHop?.(version.renderId).queueId ?? null
  }

  const noteKeyOf = (version: DownloadVersion): string => keyOf(version) ?? localKey

  const activeVersion = computed<DownloadVersion | null>(() => {
    const list = versions.value
    const running = list.find((version) => {
      const key = keyOf(version)
      return key !== null && state.jobs[key] !== undefined
    })
    if (running) return running
    const noted = list.find((version) => noteKeyOf(version) in interruptionNotes)
    return noted ?? objectVersion.value
  })
  const queueId = computed(() => (activeVersion.value === null ? null : keyOf(activeVersion.value)))
  const noteKey = computed(() => (activeVersion.value === null ? localKey : noteKeyOf(activeVersion.value)))
  const isRunning = computed(() => isDesktop && queueId.value !== null && state.jobs[queueId.value] !== undefined)
  const isStopping = computed(() => queueId.value !== null && isDownloadStopping(queueId.value))
  const view = computed(() => downloadJobs.value.find((job) => job.id === queueId.value) ?? null)
  const isPreparing = computed(() => isRunning.value && (view.value?.preparing ?? true))
  const isWaitingForFirstPart = computed(() => view.value?.waitingForFirstPart === true)
  const runningRoute = computed<FileRoute>(() => {
    const key = queueId.value
    if (key === null) return 'direct'
    return chosenRoutes[key] ?? (isRunning.value && isHopQueueEntry(key) ? 'hop' : 'direct')
  })
  const percent = computed(() => Math.round(view.value?.percent ?? 0))
  const speedLabel = computed(() => {
    const speed = Math.round(view.value?.speedBytes ?? 0)
    return speed > 0 ? prettyBytes(speed) + '/s' : ''
  })
  const progressLabel = computed(() => {
    const current = view.value
    if (current === null || !(current.totalBytes > 0)) return ''
    return prettyBytes(Math.round(current.transferredBytes)) + ' of ' + prettyBytes(current.totalBytes)
  })
  const interruption = computed<InterruptionNote | null>(() => interruptionNotes[noteKey.value] ?? null)

  async function guarded(key: string, route: FileRoute, message: string, action: () => unknown): Promise<void> {
    clearNote(key)
    chosenRoutes[key] = route
    try {
      await action()
    } catch (error) {
      console.error(error)
      setNote(key, { route, action: 'download', message })
    }
  }

  async function download(version: DownloadVersion | null, route: FileRoute = 'direct'): Promise<void> {
    if (version === null) return
    if (route === 'hop' && !canHop(version)) return
    const current = input.value
    const key = noteKeyOf(version)
    const upscale = current.upscaleVideo
    if (upscale === null && version.kind !== 'original') {
      const renderHop = current.renderHop !== null && version.renderId !== null ? current.renderHop(version.renderId) : null
      if (route === 'hop' && renderHop !== null) {
        await guarded(key, 'hop', HOP_INTERRUPTED, renderHop.start)
        return
      }
      if (renderHop !== null && current.hopUserId !== null) {
        // A direct copy replaces a HOP download of the same render left from before.
        clearNote(renderHop.queueId)
        removeQueueEntry(renderHop.queueId, current.hopUserId)
      }
      versionState.downloadVersion(version)
      return
    }
    if (upscale !== null) {
      if (!upscale.mp4_url || offline.value) return
      if (!isDesktop) {
        goTo(upscale.mp4_url)
        return
      }
      const hopUser = route === 'hop' ? (current.hopUserId ?? undefined) : undefined
      await guarded(key, route, route === 'hop' ? HOP_INTERRUPTED : UPSCALE_INTERRUPTED, () =>
        startUpscaleDownload(upscale, hopUser),
      )
      return
    }
    const objectDownload = current.objectDownload
    if (version.isObject && isDesktop && objectDownload !== null) {
      await guarded(key, route, route === 'hop' ? HOP_INTERRUPTED : DOWNLOAD_INTERRUPTED, () => objectDownload(route))
      return
    }
    if (route === 'hop') events.downloadHop()
    else versionState.downloadVersion(version)
  }

  async function stop(): Promise<void> {
    const key = queueId.value
    if (key === null) return
    const route = runningRoute.value
    clearNote(key)
    try {
      await stopDownload(key)
    } catch (error) {
      console.error(error)
      setNote(key, { route, action: 'stop', message: STOP_FAILED })
    }
  }

  async function retry(): Promise<void> {
    const note = interruption.value
    if (note === null) return
    if (note.action === 'stop') await stop()
    else await download(activeVersion.value, note.route)
  }

  function dismissInterruption(): void {
    clearNote(noteKey.value)
  }

  return {
    ...versionState,
    isDesktop,
    objectVersion,
    activeVersion,
    hopOffered,
    canHop,
    queueId,
    isRunning,
    isStopping,
    isPreparing,
    isWaitingForFirstPart,
    runningRoute,
    percent,
    speedLabel,
    progressLabel,
    interruption,
    offline,
    download,
    retry,
    stop,
    dismissInterruption,
  }
}

export type DownloadRouteState = ReturnType<typeof useDownloadRoute>
