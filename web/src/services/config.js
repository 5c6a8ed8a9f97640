// Where the service lives: the desktop program asks its native side every time (nothing is
// cached); the website uses paths on its own origin.
import { invoke, isDesktopRuntime } from '../native/bridge.js'
import { desktopClient } from './apiClient.js'
import { pageClient } from './pageClient.js'
import { authHeader } from './authHeader.js'

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]'])

async function getApiUrl(path) {
  if (!isDesktopRuntime()) return path
  try {
    return String(await invoke('api_url')) + path
  } catch (error) {
    console.error('Failed to fetch API URL:', error)
    return undefined
  }
}

async function resolveUrl(path) {
  const base = await getApiUrl('/config')
  return base === undefined ? undefined : base + path
}

// In local development the service answers a WebSocket address on whatever host it calls
// itself; the program must reach it on the loopback host it reached the service on.
export function rewriteLoopbackWs(configAddress, wsAddress) {
  let config
  let ws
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

async function getWs() {
  const desktop = isDesktopRuntime()
  const address = await getApiUrl('/config')
  const client = desktop ? desktopClient : pageClient
  const response = await client.post(address, {}, { headers: authHeader() })
  if (desktop && typeof response.data?.ws === 'string') {
    response.data.ws = rewriteLoopbackWs(address, response.data.ws)
  }
  return response
}

export const configService = { getApiUrl, resolveUrl, getWs }
export { getApiUrl, resolveUrl, getWs }
export default configService
