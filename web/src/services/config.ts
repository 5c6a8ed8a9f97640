// Where the service lives: the desktop program asks its native side every time (nothing is
// cached); the website uses paths on its own origin.
import { invoke, isDesktopRuntime } from '../native/bridge.ts'
import { desktopClient } from './apiClient.ts'
import { pageClient } from './pageClient.ts'
import { authHeader } from './authHeader.ts'
import type { ServiceResponse } from './apiClient.ts'
import { isRecord } from '../types/guards.ts'

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]'])

async function getApiUrl(path: string): Promise<string | undefined> {
  if (!isDesktopRuntime()) return path
  try {
    return String(await invoke('api_url')) + path
  } catch (error) {
    console.error('Failed to fetch API URL:', error)
    return undefined
  }
}

async function resolveUrl(path: string): Promise<string | undefined> {
  const base = await getApiUrl('/config')
  return base === undefined ? undefined : base + path
}

// In local development the service answers a WebSocket address on whatever host it calls
// itself; the program must reach it on the loopback host it reached the service on.
export function rewriteLoopbackWs(configAddress: string, wsAddress: string): string {
  let config: URL
  let ws: URL
  try {
    config = new URL(configAddress)
    ws = new URL(wsAddress)
  } catch {
    return wsAddress
  }
  if (config.protocol !== 'http:' || !LOOPBACK_HOSTS.has(config.hostname)) return wsAddress
  if (ws.protocol !== 'ws:') return wsAddress
  if (!LOOPBACK_HOSTS.has(ws.hostname) && !ws.hostname.endsWith('.localhost')) return wsAddress
  ws.hostname = config.hostname
  return ws.toString()
}

// The answer's `ws` (see ConfigAnswer) is the WebSocket address.
async function getWs(): Promise<ServiceResponse> {
  const desktop = isDesktopRuntime()
  const address = await getApiUrl('/config')
  // Without the base address there is nothing to ask (the failure was written to the console).
  if (address === undefined) throw new Error('The API address is not available.')
  const client = desktop ? desktopClient : pageClient
  const response: ServiceResponse = await client.post(address, {}, { headers: authHeader() })
  const body = response.data
  if (desktop && isRecord(body) && typeof body.ws === 'string') {
    body.ws = rewriteLoopbackWs(address, body.ws)
  }
  return response
}

export const configService = { getApiUrl, resolveUrl, getWs }
export { getApiUrl, resolveUrl, getWs }
export default configService
