// The application-wide emitter, provided to every component under the key `emitter`, for
// requests between components (for example "job-li-modal-show").
import mitt from 'mitt'
import type { Emitter, EventType } from 'mitt'

export const EMITTER_KEY = 'emitter'

export type AppEmitter = Emitter<Record<EventType, unknown>>

export function createEmitter(): AppEmitter {
  return mitt()
}
