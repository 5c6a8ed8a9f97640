// The live-update connection: one WebSocket for the page, with a heartbeat, a short reconnect
// policy and a queue for what is sent before it opens. Incoming messages go out on the bus.
import { defineStore } from 'pinia'
import { computed, effectScope, ref, shallowRef } from 'vue'
import type { EffectScope } from 'vue'
import { useWebSocket } from '@vueuse/core'
import type { UseWebSocketReturn } from '@vueuse/core'
import '../bigintJson.ts'
import { bus } from '../emitter.ts'
import { getWs } from '../services/config.ts'
import { isRecord } from '../types/guards.ts'
import type { OutgoingInteger, WsCommand, WsOutgoing } from '../types/records.ts'
import { useUserStore } from './user.ts'
import { createOutgoingQueue } from './wsQueue.ts'
import { dispatchLiveMessage, PONG } from './wsDispatch.ts'
import { installBusTestHook } from './busTestHook.ts'

export const HEARTBEAT_INTERVAL_MS = 10_000
export const PONG_TIMEOUT_MS = 1_000
export const RECONNECT_ATTEMPTS = 3
export const RECONNECT_DELAY_MS = 1_000

const OPEN = 1

if (typeof window !== 'undefined') installBusTestHook(window)

function wsAddressOf(answer: unknown): string {
  if (isRecord(answer) && typeof answer.ws === 'string' && answer.ws !== '') return answer.ws
  throw new Error('The answer names no WebSocket address.')
}

export const useWsStore = defineStore('ws', () => {
  const isInitialized = ref(false)
  const connected = ref(false)
  const connection = shallowRef<UseWebSocketReturn<string> | null>(null)
  const queue = createOutgoingQueue()
  let scope: EffectScope | null = null
  // Each init and close starts a new generation; work begun under an older one stops.
  let generation = 0
  let loggedNoSocket = false
  let loggedNotConnected = false

  const wsInstance = computed<WebSocket | null>(() => connection.value?.ws.value ?? null)

  function forgetConnection() {
    const held = scope
    scope = null
    connection.value = null
    // Stopping the scope closes the socket and drops its unload listener.
    held?.stop()
  }

  function write(message: WsOutgoing): boolean {
    const ws = wsInstance.value
    try {
      ws?.send(typeof message === 'string' ? message : JSON.stringify(message))
      return true
    } catch (error) {
      console.error('Failed to send message:', error)
      return false
    }
  }

  function send(message: WsOutgoing): boolean {
    const ws = wsInstance.value
    if (ws === null) {
      if (!loggedNoSocket) console.log('WebSocket not initialized yet, queueing message')
      loggedNoSocket = true
      queue.add(message)
      return true
    }
    if (!connected.value) {
      if (!loggedNotConnected) console.log('WebSocket not connected yet, queueing message')
      loggedNotConnected = true
      queue.add(message)
      return true
    }
    if (ws.readyState !== OPEN) {
      console.log('WebSocket is not connected')
      queue.add(message)
      return true
    }
    return write(message)
  }

  function token(): string | null {
    return useUserStore().jwt ?? null
  }

  function command(body: WsCommand, jwt: string | null): boolean {
    return send({ command: body, jwt })
  }

  function sendPresencePing(): boolean {
    const jwt = token()
    if (!jwt) return false
    return command('presence_ping', jwt)
  }

  function open(url: string, owner: number) {
    const current = () => owner === generation
    scope = effectScope(true)
    connection.value =
      scope.run(() =>
        useWebSocket<string>(url, {
          heartbeat: { message: 'ping', responseMessage: PONG, interval: HEARTBEAT_INTERVAL_MS, pongTimeout: PONG_TIMEOUT_MS },
          autoReconnect: {
            retries: RECONNECT_ATTEMPTS,
            delay: RECONNECT_DELAY_MS,
            onFailed() {
              if (!current()) return
              console.error(`Failed to connect WebSocket after ${RECONNECT_ATTEMPTS} retries`)
              isInitialized.value = false
              connected.value = false
              forgetConnection()
            },
          },
          onConnected(ws) {
            if (!current()) return
            console.log('Connected to WebSocket')
            bus.emit('ws:connected', ws)
            connected.value = true
            loggedNoSocket = false
            loggedNotConnected = false
            for (const message of queue.drain()) send(message)
            sendPresencePing()
          },
          onDisconnected() {
            if (!current()) return
            console.log('WebSocket disconnected')
            bus.emit('ws:disconnected', undefined)
            connected.value = false
          },
          onMessage(_ws, event: MessageEvent) {
            if (current()) dispatchLiveMessage(bus, event.data)
          },
        }),
      ) ?? null
  }

  async function init(): Promise<WebSocket | null> {
    const entered = generation
    await useUserStore().init()
    if (isInitialized.value || wsInstance.value !== null) return wsInstance.value
    // A close while the user store started wins over this call.
    if (entered !== generation) return null
    isInitialized.value = true
    const owner = ++generation
    let url: string
    try {
      url = wsAddressOf((await getWs()).data)
    } catch (error) {
      if (owner === generation) {
        console.error('Failed to get WebSocket URL:', error)
        isInitialized.value = false
        forgetConnection()
      }
      throw error
    }
    // A close while the address was on its way wins.
    if (owner === generation) open(url, owner)
    return wsInstance.value
  }

  function close() {
    generation += 1
    forgetConnection()
    isInitialized.value = false
    connected.value = false
  }

  return {
    isInitialized,
    connected,
    wsInstance,
    init,
    send,
    close,
    sendBadgesCommand: () => command('badges', null),
    sendNotificationsCommand: () => command('notifications', token()),
    sendJobCommand: (id: OutgoingInteger) => command({ job: { id } }, null),
    sendPlexCommand: () => command('plex', token()),
    sendUploadsCommand: () => command('uploads', token()),
    sendAiScreenshotsCommand: (id: OutgoingInteger) => command({ ai_screenshots: { job_convert_file_id: id } }, token()),
    sendHubScanBucketCommand: (id: OutgoingInteger) => command({ hub_scan_bucket: { connection_id: id } }, null),
    sendHubTrafficCommand: (id: OutgoingInteger) => command({ hub_traffic: { connection_id: id } }, null),
    sendHubDownloadQueueCommand: () => command('hub_download_queue', token()),
    sendHubDeleteProgressCommand: () => command('hub_delete_progress', token()),
    sendHubConversationCommand: (id: OutgoingInteger) => command({ hub_conversation: { id } }, token()),
    sendHubConversationsCommand: () => command('hub_conversations', token()),
    sendPresencePing,
    sendPresenceWatch(ids: OutgoingInteger[]): boolean {
      const jwt = token()
      if (!jwt || ids.length === 0) return false
      return command({ presence_watch: { user_ids: [...ids] } }, jwt)
    },
  }
})
