// Incoming live-update messages: each parsed message is published whole, then under the bus
// event of the first known key of its `command`.
import type { AppEmitter } from '../emitter.ts'
import { isRecord } from '../types/guards.ts'

/** Key of `command`, the bus event it is published as, and the field that is the payload. */
export const INCOMING_KEYS: ReadonlyArray<readonly [key: string, event: string, field: string]> = [
  ['badges', 'ws:badges', 'badges'],
  ['notifications_changed', 'ws:notifications-changed', 'data'],
  ['job', 'ws:job', 'data'],
  ['hub_download_queue_job', 'ws:hub-download-queue-job', 'data'],
  ['hub_conversation_message', 'ws:hub-conversation-message', 'data'],
  ['hub_conversation_action', 'ws:hub-conversation-action', 'data'],
  ['hub_conversations_update', 'ws:hub-conversations-update', 'data'],
  ['hub_conversation_typing', 'ws:hub-conversation-typing', 'data'],
  ['hub_scan_bucket', 'ws:hub-scan', 'connection_id'],
  ['hub_traffic', 'ws:hub-traffic', 'data'],
  ['hub_file_delete_progress', 'ws:hub-file-delete-progress', 'data'],
  ['ai_screenshots_progress', 'ws:ai-screenshots-progress', 'data'],
  ['ai_screenshots_frame', 'ws:ai-screenshots-frame', 'data'],
  ['user_presence', 'ws:user-presence', 'data'],
  ['plex_upload', 'ws:plex-upload', 'data'],
  ['plex', 'ws:plex', 'data'],
  ['uploads_changed', 'ws:uploads-changed', 'data'],
]

/** The answer to the heartbeat's "ping"; it is no message. */
export const PONG = 'pong'

export function dispatchLiveMessage(bus: AppEmitter, text: unknown): void {
  if (text === PONG) return
  try {
    const message: unknown = JSON.parse(String(text))
    bus.emit('ws:message', message)
    const command = isRecord(message) ? message.command : undefined
    const entry = isRecord(command) ? INCOMING_KEYS.find(([key]) => key in command) : undefined
    if (entry === undefined || !isRecord(command)) {
      console.log('Unknown command:', command)
      return
    }
    const [key, event, field] = entry
    const body = command[key]
    if (!isRecord(body)) throw new Error(`"${key}" carries no object`)
    bus.emit(event, body[field])
  } catch (error) {
    console.error('Failed to parse WebSocket message:', error)
  }
}
