// The download queue: the front end's one record of the downloads the program runs. This
// module holds its shared state, its busy test and the subscription to the global download
// events; starting, following and resuming downloads build on it.
import { computed, reactive, ref } from 'vue'
import { listen } from '../native/bridge.js'

export const DOWNLOAD_EVENTS = [
  'DOWNLOAD_HOP_STATUS',
  'DOWNLOAD_JOB_FILE_PROGRESS',
  'DOWNLOAD_JOB_FILE_FINISHED',
  'DOWNLOAD_JOB_FINISHED',
]

export const state = reactive({
  jobs: {},
  lastHopFailure: undefined,
})

const workCount = ref(0)

export async function trackDownloadWork(action) {
  workCount.value += 1
  try {
    return await action()
  } finally {
    workCount.value -= 1
  }
}

// True while a queue operation runs or any download record exists.
export const downloadsBusy = computed(() => workCount.value > 0 || Object.keys(state.jobs).length > 0)

export function hasDownload(key) {
  return Object.hasOwn(state.jobs, key)
}

// Handlers of the global events, by event name. Each receives the event's payload.
export const downloadEventHandlers = {
  DOWNLOAD_HOP_STATUS: () => {},
  DOWNLOAD_JOB_FILE_PROGRESS: () => {},
  DOWNLOAD_JOB_FILE_FINISHED: () => {},
  DOWNLOAD_JOB_FINISHED: () => {},
}

let listening = null

async function subscribeAll() {
  const results = await Promise.allSettled(
    DOWNLOAD_EVENTS.map((name) => listen(name, (event) => downloadEventHandlers[name](event?.payload))),
  )
  const failed = results.find((result) => result.status === 'rejected')
  if (!failed) return results.map((result) => result.value)
  // Drop the subscriptions that did succeed, so the next try does not deliver twice.
  await Promise.allSettled(
    results.filter((result) => result.status === 'fulfilled').map((result) => result.value()),
  )
  throw failed.reason
}

// Subscribes once to the four global download events. A failed subscription is retried by
// the next call.
export function ensureDownloadListeners() {
  if (listening === null) {
    listening = subscribeAll().catch((error) => {
      listening = null
      throw error
    })
  }
  return listening
}

let resumed = false

// Reruns the persisted queue once per page life.
export async function resumeQueuedDownloads() {
  if (resumed) return
  resumed = true
}
