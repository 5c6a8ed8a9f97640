import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useWsStore } from './wsStore.ts'
import { useUserStore } from './user.ts'
import { bus } from '../emitter.ts'
import { installFakeBridge } from '../test-support/fakeBridge.ts'
import type { FakeBridge } from '../test-support/fakeBridge.ts'
import { FakeWebSocket } from '../test-support/fakeWebSocket.ts'

// Every "/config" request answers `ws`; the API base is `apiUrl`.
function serveConfig(apiUrl: string, ws: string): FakeBridge {
  const body = [...new TextEncoder().encode(JSON.stringify({ ws }))]
  const read = new Set<unknown>()
  let rid = 0
  return installFakeBridge({
    commands: {
      api_url: () => apiUrl,
      'plugin:http|fetch': () => ++rid,
      'plugin:http|fetch_send': (args) => ({
        status: 200,
        statusText: 'OK',
        url: apiUrl + '/config',
        headers: [['content-type', 'application/json']],
        rid: Number(args.rid) + 1000,
      }),
      'plugin:http|fetch_read_body': (args) => {
        if (read.has(args.rid)) return Uint8Array.of(1)
        read.add(args.rid)
        return Uint8Array.of(...body, 0)
      },
    },
  })
}

const JOB_7 = JSON.stringify({ command: { job: { id: 7 } }, jwt: null })

let fake: FakeBridge
let log: ReturnType<typeof vi.spyOn>
let errors: ReturnType<typeof vi.spyOn>

beforeEach(() => {
  vi.useFakeTimers()
  FakeWebSocket.instances = []
  vi.stubGlobal('WebSocket', FakeWebSocket)
  setActivePinia(createPinia())
  vi.spyOn(useUserStore(), 'init').mockResolvedValue(undefined)
  log = vi.spyOn(console, 'log').mockImplementation(() => {})
  errors = vi.spyOn(console, 'error').mockImplementation(() => {})
  fake = serveConfig('https://api.example.test', 'wss://api.example.test/ws')
})

afterEach(() => {
  useWsStore().close()
  bus.all.clear()
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

const configCalls = () => fake.callsOf('plugin:http|fetch').length

// Lets the close event and the reconnect timer run.
async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms)
}

describe('the outgoing queue', () => {
  it('sends ten equal job commands given before the socket opens once, in order with others', async () => {
    const store = useWsStore()
    for (let i = 0; i < 5; i += 1) store.sendJobCommand(7)
    store.sendBadgesCommand()
    await store.init()
    for (let i = 0; i < 5; i += 1) store.sendJobCommand(7)
    store.sendJobCommand(8)
    expect(log.mock.calls.filter(([line]) => String(line).includes('queueing message')).map(([line]) => line)).toEqual([
      'WebSocket not initialized yet, queueing message',
      'WebSocket not connected yet, queueing message',
    ])

    FakeWebSocket.latest().accept()

    expect(FakeWebSocket.latest().sent).toEqual([
      JOB_7,
      JSON.stringify({ command: 'badges', jwt: null }),
      JSON.stringify({ command: { job: { id: 8 } }, jwt: null }),
    ])
    // Once sent, the key is free again.
    store.sendJobCommand(7)
    expect(FakeWebSocket.latest().sent.at(-1)).toBe(JOB_7)
  })

  it('signs its commands with the token and pings presence once open', async () => {
    const user = useUserStore()
    user.jwt = 'token-1'
    const store = useWsStore()
    expect(store.sendPresenceWatch([])).toBe(false)
    store.sendPresenceWatch([3n, 4])
    await store.init()
    FakeWebSocket.latest().accept()
    expect(FakeWebSocket.latest().sent.map((text) => JSON.parse(text))).toEqual([
      { command: { presence_watch: { user_ids: [3, 4] } }, jwt: 'token-1' },
      { command: 'presence_ping', jwt: 'token-1' },
    ])
  })
})

describe('the heartbeat', () => {
  it('pings every 10 s and is content with any answer within 1 s', async () => {
    const store = useWsStore()
    await store.init()
    const socket = FakeWebSocket.latest()
    socket.accept()
    await advance(10_000)
    expect(socket.sent).toEqual(['ping'])
    await advance(900)
    socket.receive('pong')
    await advance(5_000)
    expect(socket.readyState).toBe(FakeWebSocket.OPEN)
    expect(FakeWebSocket.instances).toHaveLength(1)
  })

  it('reconnects 1 s after a silent server lets the answer time run out', async () => {
    const store = useWsStore()
    const disconnected = vi.fn()
    bus.on('ws:disconnected', disconnected)
    await store.init()
    const first = FakeWebSocket.latest()
    first.accept()
    await advance(10_000 + 1_000)
    expect(first.readyState).toBe(FakeWebSocket.CLOSED)
    expect(disconnected).toHaveBeenCalledOnce()
    expect(store.connected).toBe(false)
    expect(store.isInitialized).toBe(true)

    await advance(999)
    expect(FakeWebSocket.instances).toHaveLength(1)
    await advance(1)
    expect(FakeWebSocket.instances).toHaveLength(2)
    expect(FakeWebSocket.latest().url).toBe(first.url)
    expect(configCalls()).toBe(1)
  })
})

describe('the reconnect policy', () => {
  it('gives up after three failed attempts, and the next init starts afresh', async () => {
    const store = useWsStore()
    await store.init()
    FakeWebSocket.latest().accept()
    FakeWebSocket.latest().drop()
    // Two attempts fail, the third opens: the count starts again.
    for (const outcome of ['fail', 'fail', 'open'] as const) {
      await advance(1_000)
      if (outcome === 'open') FakeWebSocket.latest().accept()
      else FakeWebSocket.latest().drop()
    }
    expect(FakeWebSocket.instances).toHaveLength(4)
    FakeWebSocket.latest().drop()
    for (let attempt = 0; attempt < 3; attempt += 1) {
      await advance(1_000)
      FakeWebSocket.latest().drop()
      expect(store.isInitialized).toBe(attempt < 2)
    }
    expect(FakeWebSocket.instances).toHaveLength(7)
    expect(errors).toHaveBeenCalledWith('Failed to connect WebSocket after 3 retries')
    expect(store.wsInstance).toBeNull()
    expect(store.connected).toBe(false)
    await advance(10_000)
    expect(FakeWebSocket.instances).toHaveLength(7)

    expect(store.sendJobCommand(7)).toBe(true)
    await store.init()
    expect(configCalls()).toBe(2)
    FakeWebSocket.latest().accept()
    expect(FakeWebSocket.latest().sent).toEqual([JOB_7])
  })

  it('leaves the store ready for another init when "/config" fails', async () => {
    fake.commands['plugin:http|fetch_send'] = () => Promise.reject(new Error('offline'))
    const store = useWsStore()
    await expect(store.init()).rejects.toThrow('offline')
    expect(errors.mock.calls[0]?.[0]).toBe('Failed to get WebSocket URL:')
    expect(store.isInitialized).toBe(false)
    expect(FakeWebSocket.instances).toHaveLength(0)
  })

  it('opens nothing when closed while the address is on its way', async () => {
    const store = useWsStore()
    const pending = store.init()
    for (let turn = 0; turn < 100 && configCalls() === 0; turn += 1) await Promise.resolve()
    expect(configCalls()).toBe(1)
    store.close()
    await pending
    expect(FakeWebSocket.instances).toHaveLength(0)
    expect(store.isInitialized).toBe(false)
  })

  it('does not reconnect after close', async () => {
    const store = useWsStore()
    await store.init()
    FakeWebSocket.latest().accept()
    store.close()
    await advance(5_000)
    expect(FakeWebSocket.instances).toHaveLength(1)
    expect(store.isInitialized).toBe(false)
  })
})

describe('incoming messages', () => {
  it('drops "pong" unparsed and publishes other messages whole, then by their key', async () => {
    const store = useWsStore()
    const seen: Array<[string, unknown]> = []
    bus.on('*', (name, payload) => seen.push([String(name), payload]))
    await store.init()
    const socket = FakeWebSocket.latest()
    socket.accept()
    seen.length = 0
    const parse = vi.spyOn(JSON, 'parse')

    socket.receive('pong')
    expect(parse).not.toHaveBeenCalled()
    expect(seen).toEqual([])

    const message = { command: { job: { data: { id: 7, status_enum: 'completed' } } } }
    socket.receive(JSON.stringify(message))
    expect(seen).toEqual([
      ['ws:message', message],
      ['ws:job', { id: 7, status_enum: 'completed' }],
    ])
  })
})

describe('the socket address', () => {
  it.each([
    ['a loopback service over http takes its own host', 'http://127.0.0.1:8080', 'ws://localhost:9000/ws', 'ws://127.0.0.1:9000/ws'],
    ['a service over https is used as it answers', 'https://127.0.0.1:8080', 'ws://localhost:9000/ws', 'ws://localhost:9000/ws'],
  ])('%s', async (_case, apiUrl, answered, expected) => {
    fake = serveConfig(apiUrl, answered)
    await useWsStore().init()
    expect(FakeWebSocket.latest().url).toBe(expected)
  })
})
