// The application-wide emitter, provided to every component under the key `emitter`, for
// requests between components (for example "job-li-modal-show").
import mitt from 'mitt'

export const EMITTER_KEY = 'emitter'

export function createEmitter() {
  return mitt()
}
