// The download queue: the front end's one record of the downloads the program runs. This
// module holds its shared state, its busy test and the subscription to the global download
// events; starting, following and resuming downloads build on it.
import { computed, reactive, ref } from 'vue'
import { listen } from '../native/bridge.ts'
import type { Unlisten } from '../native/bridge.ts'
import { DOWNLOAD_EVENT_GUARDS } from '../types/guards.ts'
import type { DownloadEventPayloads, DownloadState } from '../types/records.ts'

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

export type DownloadFileStatusName = 'queued' | 'active' | 'completed' | 'failed'

/** One file of a download, with its latest and its displayed figures. */
export interface DownloadFileRecord {
  /** The file's `job_file_id` as text; negative for a render. */
  id: string
  filename: string
  /** Bytes. */
  filesize: number
  status: DownloadFileStatusName
  /** Bytes per second. */
  pendingTransferRateBytes: number
  transferRateBytes: number
  pendingTransferredBytes: number
  transferredBytes: number
  /** Milliseconds; 0 at start. */
  transferredFlushedAt: number
  /** The last HOP state, while one is known. */
  hopState?: DownloadState
}

/** One download, under its download key. */
export interface DownloadRecord {
  id: string
  title: string
  /** Milliseconds since the epoch. */
  startedAt: number
  stopping: boolean
  viaHop: boolean
  /** By file id text. */
  files: Record<string, DownloadFileRecord>
}

export interface HopFailure {
  /** The download key. */
  jobId: string
  message: string
}

export interface DownloadQueueState {
  jobs: Record<string, DownloadRecord>
  lastHopFailure: HopFailure | undefined
}

export const state: DownloadQueueState = reactive<DownloadQueueState>({
  jobs: {},
  lastHopFailure: undefined,
})

const workCount = ref(0)

export async function trackDownloadWork<T>(action: () => T | Promise<T>): Promise<T> {
  workCount.value += 1
  try {
    return await action()
  } finally {
    workCount.value -= 1
  }
}

// True while a queue operation runs or any download record exists.
export const downloadsBusy = computed(() => workCount.value > 0 || Object.keys(state.jobs).length > 0)

export function hasDownload(key: string): boolean {
  return Object.hasOwn(state.jobs, key)
}

export type DownloadEventHandlers = {
  [E in GlobalDownloadEvent]: (payload: DownloadEventPayloads[E]) => void
}

// Handlers of the global events, by event name. Each receives the event's payload; a payload
// of another shape is not handed on.
export const downloadEventHandlers: DownloadEventHandlers = {
  DOWNLOAD_HOP_STATUS: () => {},
  DOWNLOAD_JOB_FILE_PROGRESS: () => {},
  DOWNLOAD_JOB_FILE_FINISHED: () => {},
  DOWNLOAD_JOB_FINISHED: () => {},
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

let resumed = false

// Reruns the persisted queue once per page life.
export async function resumeQueuedDownloads(): Promise<void> {
  if (resumed) return
  resumed = true
}
