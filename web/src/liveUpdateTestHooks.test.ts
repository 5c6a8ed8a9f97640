import { describe, expect, it, vi } from 'vitest'
import { bus } from './emitter.ts'
import { liveUpdateTestHooks, recordBusEvents } from './liveUpdateTestHooks.ts'
import { FakeWebSocket } from './test-support/fakeWebSocket.ts'

describe('busEvents', () => {
  it('keeps what reached the bus by event, a socket by its address', () => {
    vi.stubGlobal('WebSocket', FakeWebSocket)
    recordBusEvents()
    recordBusEvents()
    bus.emit('ws:job', { id: 1 })
    bus.emit('ws:connected', new FakeWebSocket('wss://127.0.0.1:9/ws'))
    bus.emit('ws:job', { id: 2 })
    expect(liveUpdateTestHooks.busEvents('ws:job')).toEqual([{ id: 1 }, { id: 2 }])
    expect(liveUpdateTestHooks.busEvents('ws:connected')).toEqual(['wss://127.0.0.1:9/ws'])
    expect(liveUpdateTestHooks.busEvents('ws:plex')).toEqual([])
    vi.unstubAllGlobals()
  })
})
