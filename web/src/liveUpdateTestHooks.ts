// Test hooks for live updates: the connection as the store sees it, and what reached the bus,
// so that end-to-end tests can tell that a pushed message arrived without reading the screen.
import { bus } from './emitter.ts'
import { useWsStore } from './stores/wsStore.ts'

export interface LiveUpdatesView {
  initialized: boolean
  connected: boolean
  url: string | null
}

export interface LiveUpdateTestHooks {
  /** The live-update connection as the store sees it. */
  liveUpdates(): LiveUpdatesView
  /** Opens the connection as the dashboard's mount does. */
  startLiveUpdates(): Promise<void>
  /** Payloads of one bus event since the recording began, oldest first (sockets by URL). */
  busEvents(name: string): unknown[]
}

const KEPT_PER_EVENT = 100
const seen = new Map<string, unknown[]>()
let recording = false

export function recordBusEvents(): void {
  if (recording) return
  recording = true
  bus.on('*', (name, payload) => {
    const list = seen.get(String(name)) ?? []
    // A socket does not cross to the test; its address does.
    list.push(typeof WebSocket !== 'undefined' && payload instanceof WebSocket ? payload.url : payload)
    if (list.length > KEPT_PER_EVENT) list.shift()
    seen.set(String(name), list)
  })
}

export const liveUpdateTestHooks: LiveUpdateTestHooks = {
  liveUpdates() {
    const store = useWsStore()
    return { initialized: store.isInitialized, connected: store.connected, url: store.wsInstance?.url ?? null }
  },
  async startLiveUpdates() {
    await useWsStore().init()
  },
  busEvents: (name) => [...(seen.get(name) ?? [])],
}
