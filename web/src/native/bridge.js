// The one module that talks to the desktop program's page bridge. Everything else imports
// these functions, so tests swap the backend with `useBridgeBackend` and never touch globals.
//
// A backend provides:
//   desktop                      true inside the desktop program
//   platform                     the operating system's name, e.g. "linux"
//   invoke(cmd, args)            promise of the command's answer; rejects with its error
//   listen(event, handler)       promise of the function that ends the subscription;
//                                the handler receives {event, id, payload}
//   createChannel(onmessage)     a channel to pass as a command argument; its `onmessage`
//                                receives the native side's messages in order

let backend = null

export function useBridgeBackend(next) {
  backend = next
}

function current() {
  if (backend === null) backend = pageBackend()
  return backend
}

function unavailable() {
  return Promise.reject(new Error('The desktop bridge is not available.'))
}

// The bridge that the desktop program injects at document start, or an inert one on the
// website.
function pageBackend() {
  const page = typeof window !== 'undefined' ? window : {}
  const injected = page.__DESKTOP__
  if (page.__DESKTOP_RUNTIME__ !== true || !injected) {
    return {
      desktop: false,
      platform: '',
      invoke: unavailable,
      listen: unavailable,
      createChannel: (onmessage) => ({ onmessage }),
    }
  }
  return {
    desktop: true,
    get platform() {
      return page.__DESKTOP_OS__?.platform ?? ''
    },
    invoke: (cmd, args) => injected.invoke(cmd, args),
    listen: (event, handler) => injected.listen(event, handler),
    createChannel: (onmessage) => new injected.Channel(onmessage),
  }
}

// The desktop-runtime test: true inside the desktop program, false on the website.
export function isDesktopRuntime() {
  return current().desktop === true
}

export function platformName() {
  return current().platform
}

export function invoke(cmd, args = {}) {
  return current().invoke(cmd, args)
}

// Events from any window. Answers a promise of the function that ends the subscription.
export function listen(event, handler) {
  return current().listen(event, handler)
}

// Ordered messages from a command: early messages are held back until those before them
// have been handed to `onmessage`; an exception in the handler does not stop the channel.
export function createChannel(onmessage = () => {}) {
  return current().createChannel(onmessage)
}

export function appVersion() {
  return invoke('plugin:app|version')
}

export function openDialog(options) {
  return invoke('plugin:dialog|open', { options })
}
