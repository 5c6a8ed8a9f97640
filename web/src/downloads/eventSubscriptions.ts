// Per-download event subscriptions of a control. Subscribing is asynchronous, so one that
// completes after the control closed its set is ended at once instead of leaking.
import { listen } from '../native/bridge.ts'
import type { Unlisten } from '../native/bridge.ts'
import { DOWNLOAD_EVENT_GUARDS } from '../types/guards.ts'
import type { DownloadEventName, DownloadEventPayloads } from '../types/records.ts'

export interface EventSubscriptions {
  /** Subscribes to `event` + "_" + `key`; payloads of another shape are not handed on. */
  on<E extends DownloadEventName>(event: E, key: string, handler: (payload: DownloadEventPayloads[E]) => void): void
  /** Ends every subscription, also those still being set up. */
  close(): void
}

export function createEventSubscriptions(): EventSubscriptions {
  const active: Unlisten[] = []
  let closed = false

  function end(unlisten: Unlisten): void {
    Promise.resolve()
      .then(unlisten)
      .catch((error: unknown) => console.error(error))
  }

  return {
    on(event, key, handler) {
      if (closed) return
      const isPayload = DOWNLOAD_EVENT_GUARDS[event]
      listen(event + '_' + key, (message) => {
        const payload = message?.payload
        if (!closed && isPayload(payload)) handler(payload)
      })
        .then((unlisten) => {
          if (closed) end(unlisten)
          else active.push(unlisten)
        })
        .catch((error: unknown) => console.error(error))
    },
    close() {
      closed = true
      for (const unlisten of active.splice(0)) end(unlisten)
    },
  }
}
