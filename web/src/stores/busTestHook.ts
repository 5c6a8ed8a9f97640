// On a page served from a localhost host (the desktop program's own page included) tests can
// publish any live-update event, as if the socket had delivered it.
import { bus } from '../emitter.ts'

declare global {
  interface Window {
    __kelvoranBusEmit?: (name: string, payload?: unknown) => void
  }
}

export function installBusTestHook(target: Window): boolean {
  if (!target.location.hostname.endsWith('localhost')) return false
  target.__kelvoranBusEmit = (name, payload) => bus.emit(name, payload)
  return true
}
