// A stand-in for the desktop program's page bridge: commands answer from a table of
// handlers, every call is recorded, and events and channel messages can be sent to the page.
import { useBridgeBackend } from '../native/bridge.js'

export function installFakeBridge({ desktop = true, platform = 'linux', commands = {} } = {}) {
  const calls = []
  const listeners = new Map()
  let nextId = 1

  const fake = {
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
    async listen(event, handler) {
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
class FakeChannel {
  #next = 0
  #held = new Map()
  #end = null

  constructor(id, onmessage) {
    this.id = id
    this.onmessage = onmessage
    this.closed = false
  }

  send(index, message) {
    this.#held.set(index, message)
    this.#drain()
  }

  end(count) {
    this.#end = count
    this.#drain()
  }

  #drain() {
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

  toJSON() {
    return '__CHANNEL__:' + this.id
  }
}

// A promise with its settle functions, for answers a test releases at a moment of its choice.
export function deferred() {
  let resolve
  let reject
  const promise = new Promise((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

// Lets pending promise continuations run.
export async function settle(rounds = 10) {
  for (let i = 0; i < rounds; i += 1) await new Promise((resolve) => setTimeout(resolve, 0))
}

// Answers the HTTP bridge commands from a table of routes: "METHOD path" → function of the
// parsed JSON body (and the client config) answering { status, body, headers }.
export function installFakeService(fake, routes, { apiUrl = 'https://api.example.test' } = {}) {
  const encoder = new TextEncoder()
  const requests = new Map()
  const bodies = new Map()
  let nextRid = 1
  const seen = []
  Object.assign(fake.commands, {
    api_url: () => apiUrl,
    'plugin:http|fetch': ({ clientConfig }) => {
      const rid = nextRid++
      requests.set(rid, clientConfig)
      return rid
    },
    'plugin:http|fetch_send': async ({ rid }) => {
      const config = requests.get(rid)
      const path = config.url.startsWith(apiUrl) ? config.url.slice(apiUrl.length) : config.url
      const text = config.data ? new TextDecoder().decode(Uint8Array.from(config.data)) : ''
      const body = text ? JSON.parse(text) : undefined
      seen.push({ method: config.method, path, body, headers: Object.fromEntries(config.headers) })
      const route = routes[config.method + ' ' + path]
      const answer = route ? await route(body, config) : { status: 404, body: { error: 'not found' } }
      const bodyRid = nextRid++
      const payload = typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? '')
      bodies.set(bodyRid, [[...encoder.encode(payload), 0]])
      return {
        status: answer.status ?? 200,
        statusText: '',
        url: config.url,
        headers: Object.entries(answer.headers ?? { 'content-type': 'application/json' }),
        rid: bodyRid,
      }
    },
    'plugin:http|fetch_read_body': ({ rid }) => bodies.get(rid)?.shift() ?? [1],
    'plugin:http|fetch_cancel': () => null,
    'plugin:http|fetch_cancel_body': () => null,
  })
  return seen
}

// An unsigned token with the given payload: the front end reads the payload only.
export function makeToken(payload) {
  const part = (value) =>
    btoa(JSON.stringify(value)).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '')
  return part({ alg: 'HS256', typ: 'JWT' }) + '.' + part(payload) + '.sig'
}

// Runs queued promise continuations without timers, so it also works under fake timers.
export async function flushMicrotasks(rounds = 50) {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve()
}
