// The application-wide emitter, provided to every component under the key `emitter`, for
// requests between components (for example "job-li-modal-show").
import mitt from 'mitt'
import type { Emitter, EventType } from 'mitt'

export const EMITTER_KEY = 'emitter'

export type AppEmitter = Emitter<Record<EventType, unknown>>

export function createEmitter(): AppEmitter {
  return mitt()
}

// The live-update bus: one for the whole page, apart from the application's emitter, so that
// the socket's messages reach their listeners from wherever the socket was opened.
export const bus: AppEmitter = mitt()
