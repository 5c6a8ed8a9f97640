// Hooks for the end-to-end tests, installed only when the program talks to a service on this
// machine: they start and stop downloads through the same code as the item control, so that
// the tests can drive the download queue without going through the dashboard.
import { createApp, defineComponent, ref } from 'vue'
import type { App } from 'vue'
import { localDevelopmentMode } from './localMode.ts'
import type { AppEmitter } from './emitter.ts'
import { getJob } from './services/jobService.ts'
import { downloadJobs, resolveHopUserId, stopDownload } from './downloads/downloadQueue.ts'
import type { DownloadJobView } from './downloads/downloadQueue.ts'
import { readQueue } from './downloads/persistedQueue.ts'
import { useItemDownload } from './downloads/useItemDownload.ts'
import type { DownloadItem, DownloadRoute, ItemDownload } from './downloads/useItemDownload.ts'
import type { QueueEntry } from './types/records.ts'
import { liveUpdateTestHooks, recordBusEvents } from './liveUpdateTestHooks.ts'
import type { LiveUpdateTestHooks } from './liveUpdateTestHooks.ts'

export interface ItemDownloadOptions {
  /** "direct" (the default) or "hop". */
  via?: DownloadRoute
}

export interface KelvoranTestHooks extends LiveUpdateTestHooks {
  /** Starts a whole item as its download control does; settles when that download ends. */
  startItemDownload(jobId: number, options?: ItemDownloadOptions): Promise<void>
  /** Stops the download of a download key ("105", "file-105-1051", ...). */
  stopDownload(key: string): Promise<void>
  /** The queue's download views, oldest first. */
  downloads(): DownloadJobView[]
  /** The persisted queue as stored. */
  queuedEntries(): QueueEntry[]
  /** Raises an event of the application's emitter, as a component would ("refresh-jobs", ...). */
  appEvent(name: string, payload?: unknown): void
}

declare global {
  interface Window {
    __kelvoranTest?: KelvoranTestHooks
  }
}

// Runs the item control's logic in a component of its own that renders nothing, so that its
// mount-time work (saved state, the item's own events) happens as on a card.
function mountItemControl(item: DownloadItem): { control: ItemDownload; app: App } {
  let control: ItemDownload | null = null
  const Host = defineComponent({
    setup() {
      control = useItemDownload(ref(item))
      return () => null
    },
  })
  const app = createApp(Host)
  app.mount(document.createElement('div'))
  if (control === null) throw new Error('The item control did not start.')
  return { control, app }
}

async function startItemDownload(jobId: number, { via = 'direct' }: ItemDownloadOptions = {}): Promise<void> {
  const item = await getJob(jobId)
  if (item === null) throw new Error(`Item ${String(jobId)} not found.`)
  const { control, app } = mountItemControl(item)
  try {
    if (via === 'hop') {
      const userId = await resolveHopUserId()
      if (userId === undefined) throw new Error('HOP is not available for this user.')
      control.hopUserId.value = userId
    }
    await control.startItemDownload(via)
  } finally {
    app.unmount()
  }
}

let appEmitter: AppEmitter | null = null

export const testHooks: KelvoranTestHooks = {
  startItemDownload,
  stopDownload,
  downloads: () => downloadJobs.value,
  queuedEntries: readQueue,
  appEvent(name, payload) {
    if (appEmitter === null) throw new Error('The application emitter is not known.')
    appEmitter.emit(name, payload)
  },
  ...liveUpdateTestHooks,
}

/** Installs the hooks on the window in local development mode only; answers whether it did. */
export function installTestHooks(target: Window = window, emitter: AppEmitter | null = null): boolean {
  if (!localDevelopmentMode.value) return false
  appEmitter = emitter
  recordBusEvents()
  target.__kelvoranTest = testHooks
  return true
}
