// The shared HTTP client of every service module. In the desktop program its requests go
// through the native HTTP bridge; on the website it is the page's own client.
import '../bigintJson.js'
import axios from 'axios'
import { isDesktopRuntime } from '../native/bridge.js'
import { readAccessToken } from '../auth/session.js'
import { bridgeAdapter } from './bridgeAdapter.js'
import { pageClient } from './pageClient.js'

export const desktopClient = axios.create({
  adapter: bridgeAdapter,
  responseType: 'text',
  // The adapter parses bodies itself (with its repair of stray control characters).
  transformResponse: [(data) => data],
})

desktopClient.interceptors.request.use((config) => {
  config.headers.set('X-Requested-With', 'XMLHttpRequest')
  const token = readAccessToken()
  if (token) config.headers.set('Authorization', 'Bearer ' + token)
  return config
})

function client() {
  return isDesktopRuntime() ? desktopClient : pageClient
}

export const api = {
  request: (config) => client().request(config),
  get: (url, options) => client().get(url, options),
  delete: (url, options) => client().delete(url, options),
  head: (url, options) => client().head(url, options),
  post: (url, data, options) => client().post(url, data, options),
  put: (url, data, options) => client().put(url, data, options),
  patch: (url, data, options) => client().patch(url, data, options),
}

export default api
