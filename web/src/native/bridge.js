// The one module that talks to the desktop program's page bridge. Everything else imports
// these functions, so tests swap the backend with `useBridgeBackend` and never touch globals.
//
// A backend provides:
//   desktop                    true inside the desktop program
//   platform                   the operating system's name, e.g. "linux"
//   invoke(cmd, args)          promise of the command's answer; rejects with its error
//   register(handler)          registers a page callback that the native side can call; returns its id
//   unregister(id)             drops it
//   channelArg(id)             how a channel travels as a command argument

let backend = null

export function useBridgeBackend(next) {
  backend = next
}

function current() {
  if (backend === null) backend = pageBackend()
  return backend
}

// The injected bridge of the desktop program, or an inert one on the website.
function pageBackend() {
  const injected = typeof window !== 'undefined' ? window.__KELVORAN_BRIDGE__ : undefined
  if (!injected) {
    return {
      desktop: false,
      platform: '',
      invoke: () => Promise.reject(new Error('The desktop bridge is not available.')),
      register: () => 0,
      unregister: () => {},
      channelArg: (id) => id,
    }
  }
  return {
    desktop: true,
    get platform() {
      return injected.platform ?? ''
    },
    invoke: (cmd, args) => injected.invoke(cmd, args),
    register: (handler) => injected.register(handler),
    unregister: (id) => injected.unregister(id),
    channelArg: (id) => injected.channelArg(id),
  }
}

export function isDesktopRuntime() {
  return current().desktop === true
}

export function platformName() {
  return current().platform
}

export function invoke(cmd, args = {}) {
  return current().invoke(cmd, args)
}

// Ordered messages from a command. The native side numbers its messages; they reach
// `onmessage` strictly in that order, early ones are held back, and the end marker closes the
// channel once everything before it has been handed over.
export class Channel {
  #id
  #next = 0
  #held = new Map()
  #endAt = null
  onmessage = () => {}

  constructor() {
    const bridge = current()
    this.#id = bridge.register((raw) => this.#receive(raw))
    this.toJSON = () => bridge.channelArg(this.#id)
  }

  get id() {
    return this.#id
  }

  #receive(raw) {
    if (raw == null || typeof raw.index !== 'number') return
    if (raw.end === true) {
      this.#endAt = raw.index
    } else {
      this.#held.set(raw.index, raw.message)
    }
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
    if (this.#endAt !== null && this.#next >= this.#endAt) this.close()
  }

  close() {
    current().unregister(this.#id)
  }
}

// Events from any window. Answers a promise of the function that ends the subscription.
export async function listen(event, handler) {
  const bridge = current()
  const callbackId = bridge.register((raw) => handler(raw))
  let eventId
  try {
    eventId = await bridge.invoke('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: callbackId,
    })
  } catch (error) {
    bridge.unregister(callbackId)
    throw error
  }
  return async () => {
    bridge.unregister(callbackId)
    await bridge.invoke('plugin:event|unlisten', { event, eventId })
  }
}

export function appVersion() {
  return invoke('plugin:app|version')
}

export function openDialog(options) {
  return invoke('plugin:dialog|open', { options })
}
