// Messages waiting for the live-update socket to open, each at most once: a message already
// waiting under the same key is not queued again.
import type { WsOutgoing } from '../types/records.ts'

// The message itself for a text, else its JSON text with big integers as decimal strings (the
// holder is read because BigInt's own toJSON has already turned the value into a number).
export function queueKeyOf(message: WsOutgoing): string {
  if (typeof message === 'string') return message
  return JSON.stringify(message, function (this: Record<string, unknown>, key: string, value: unknown) {
    const raw = this[key]
    return typeof raw === 'bigint' ? raw.toString() : value
  })
}

export interface OutgoingQueue {
  add(message: WsOutgoing): void
  /** Takes every waiting message, oldest first, and forgets their keys. */
  drain(): WsOutgoing[]
  readonly size: number
}

export function createOutgoingQueue(): OutgoingQueue {
  const waiting: Array<{ message: WsOutgoing; key: string | null }> = []
  const keys = new Set<string>()
  return {
    add(message) {
      let key: string | null = null
      try {
        key = queueKeyOf(message)
      } catch (error) {
        console.error('Failed to build WebSocket queue key:', error)
      }
      if (key !== null) {
        if (keys.has(key)) return
        keys.add(key)
      }
      waiting.push({ message, key })
    },
    drain() {
      const taken = waiting.splice(0, waiting.length)
      for (const { key } of taken) if (key !== null) keys.delete(key)
      return taken.map(({ message }) => message)
    },
    get size() {
      return waiting.length
    },
  }
}
