// A stand-in for the desktop program's page bridge: commands answer from a table of
// handlers, every call is recorded, and events and channel messages can be sent to the page.
import { useBridgeBackend } from '../native/bridge.ts'
import type { BridgeBackend, ChannelHandler, CommandArgs, EventHandler, Unlisten } from '../native/bridge.ts'
import { isRecord } from '../types/guards.ts'
import type { HttpClientConfig } from '../types/records.ts'

export type CommandHandler = (args: CommandArgs, fake: FakeBridge) => unknown

export interface RecordedCall {
  cmd: string
  args: CommandArgs
}

export interface FakeBridge extends BridgeBackend {
  desktop: boolean
  platform: string
  commands: Record<string, CommandHandler>
  calls: RecordedCall[]
  listeners: Map<number, { event: string; handler: EventHandler }>
  channels: FakeChannel[]
  /** The API base URL that `serve` helpers answer, when a test sets one. */
  apiUrl?: string
  createChannel(onmessage: ChannelHandler): FakeChannel
  emit(event: string, payload: unknown): void
  callsOf(cmd: string): RecordedCall[]
}

export interface FakeBridgeOptions {
  desktop?: boolean
  platform?: string
  commands?: Record<string, CommandHandler>
}

export function installFakeBridge({ desktop = true, platform = 'linux', commands = {} }: FakeBridgeOptions = {}): FakeBridge {
  const calls: RecordedCall[] = []
  const listeners = new Map<number, { event: string; handler: EventHandler }>()
  let nextId = 1

  const fake: FakeBridge = {
    desktop,
    platform,
    commands: { ...commands },
    calls,
    listeners,
    channels: [],
    invoke(cmd, args) {
      calls.push({ cmd, args })
      const handler = fake.commands[cmd]
      if (!handler) return Promise.reject(new Error('unknown command: ' + cmd))
      try {
        return Promise.resolve(handler(args, fake))
      } catch (error) {
        return Promise.reject(error)
      }
    },
    // Like the program's bridge: registers through the event plugin, answers the unlisten.
    async listen(event, handler): Promise<Unlisten> {
      const id = nextId++
      await fake.invoke('plugin:event|listen', { event, handler: id })
      listeners.set(id, { event, handler })
      return async () => {
        if (!listeners.delete(id)) return
        await fake.invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {})
      }
    },
    createChannel(onmessage) {
      const channel = new FakeChannel(nextId++, onmessage)
      fake.channels.push(channel)
      return channel
    },
    emit(event, payload) {
      for (const [id, entry] of listeners) if (entry.event === event) entry.handler({ event, id, payload })
    },
    callsOf(cmd) {
      return calls.filter((call) => call.cmd === cmd)
    },
  }
  useBridgeBackend(fake)
  return fake
}

// The framework's channel: numbered messages reach `onmessage` in order.
export class FakeChannel {
  readonly id: number
  onmessage: ChannelHandler
  closed = false
  #next = 0
  #held = new Map<number, unknown>()
  #end: number | null = null

  constructor(id: number, onmessage: ChannelHandler) {
    this.id = id
    this.onmessage = onmessage
  }

  send(index: number, message: unknown): void {
    this.#held.set(index, message)
    this.#drain()
  }

  end(count: number): void {
    this.#end = count
    this.#drain()
  }

  #drain(): void {
    while (this.#held.has(this.#next)) {
      const message = this.#held.get(this.#next)
      this.#held.delete(this.#next)
      this.#next += 1
      try {
        this.onmessage(message)
      } catch (error) {
        console.error(error)
      }
    }
    if (this.#end !== null && this.#next >= this.#end) this.closed = true
  }

  toJSON(): string {
    return '__CHANNEL__:' + this.id
  }
}

export interface Deferred<T> {
  promise: Promise<T>
  resolve: (value: T) => void
  reject: (reason?: unknown) => void
}

// A promise with its settle functions, for answers a test releases at a moment of its choice.
export function deferred<T = unknown>(): Deferred<T> {
  let resolve: (value: T) => void = () => {}
  let reject: (reason?: unknown) => void = () => {}
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

// Lets pending promise continuations run.
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await new Promise((resolve) => setTimeout(resolve, 0))
}

/** A scripted answer of the fake service. */
export interface ServiceAnswer {
  status?: number
  body?: unknown
  headers?: Record<string, string>
}

export type ServiceRoute = (body: unknown, config: HttpClientConfig) => ServiceAnswer | Promise<ServiceAnswer>

/** A request the fake service received. */
export interface SeenRequest {
  method: string
  path: string
  body: unknown
  headers: Record<string, string>
}

// The `clientConfig` the page sent with "plugin:http|fetch".
export function clientConfigOf(call: RecordedCall | undefined): HttpClientConfig {
  const config = call?.args.clientConfig
  if (!isClientConfig(config)) throw new Error('no HTTP client configuration was sent')
  return config
}

function isClientConfig(value: unknown): value is HttpClientConfig {
  return (
    isRecord(value) &&
    typeof value.method === 'string' &&
    typeof value.url === 'string' &&
    Array.isArray(value.headers) &&
    (value.data === null || Array.isArray(value.data))
  )
}

function ridOf(args: CommandArgs): number {
  if (typeof args.rid !== 'number') throw new Error('no request id')
  return args.rid
}

// Answers the HTTP bridge commands from a table of routes: "METHOD path" → function of the
// parsed JSON body (and the client config) answering { status, body, headers }.
export function installFakeService(
  fake: FakeBridge,
  routes: Record<string, ServiceRoute>,
  { apiUrl = 'https://api.example.test' }: { apiUrl?: string } = {},
): SeenRequest[] {
  const encoder = new TextEncoder()
  const requests = new Map<number, HttpClientConfig>()
  const bodies = new Map<number, Uint8Array[]>()
  let nextRid = 1
  const seen: SeenRequest[] = []
  Object.assign(fake.commands, {
    api_url: () => apiUrl,
    'plugin:http|fetch': (args: CommandArgs) => {
      const rid = nextRid++
      requests.set(rid, clientConfigOf({ cmd: 'plugin:http|fetch', args }))
      return rid
    },
    'plugin:http|fetch_send': async (args: CommandArgs) => {
      const config = requests.get(ridOf(args))
      if (config === undefined) throw new Error('unknown request id')
      const path = config.url.startsWith(apiUrl) ? config.url.slice(apiUrl.length) : config.url
      const text = config.data ? new TextDecoder().decode(Uint8Array.from(config.data)) : ''
      const body: unknown = text ? JSON.parse(text) : undefined
      seen.push({ method: config.method, path, body, headers: Object.fromEntries(config.headers) })
      const route = routes[config.method + ' ' + path]
      const answer = route ? await route(body, config) : { status: 404, body: { error: 'not found' } }
      const bodyRid = nextRid++
      const payload = typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? '')
      bodies.set(bodyRid, [Uint8Array.of(...encoder.encode(payload), 0)])
      return {
        status: answer.status ?? 200,
        statusText: '',
        url: config.url,
        headers: Object.entries(answer.headers ?? { 'content-type': 'application/json' }),
        rid: bodyRid,
      }
    },
    'plugin:http|fetch_read_body': (args: CommandArgs) => bodies.get(ridOf(args))?.shift() ?? Uint8Array.of(1),
    'plugin:http|fetch_cancel': () => null,
    'plugin:http|fetch_cancel_body': () => null,
  })
  return seen
}

// An unsigned token with the given payload: the front end reads the payload only.
export function makeToken(payload: Record<string, unknown>): string {
  const part = (value: unknown): string =>
    btoa(JSON.stringify(value)).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '')
  return part({ alg: 'HS256', typ: 'JWT' }) + '.' + part(payload) + '.sig'
}

// Runs queued promise continuations without timers, so it also works under fake timers.
export async function flushMicrotasks(rounds = 50): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve()
}
