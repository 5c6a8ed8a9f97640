// The shared HTTP client of every service module. In the desktop program its requests go
// through the native HTTP bridge; on the website it is the page's own client.
import '../bigintJson.ts'
import axios from 'axios'
import type { AxiosInstance, AxiosRequestConfig, AxiosResponse } from 'axios'
import { isDesktopRuntime } from '../native/bridge.ts'
import { readAccessToken } from '../auth/session.ts'
import { bridgeAdapter } from './bridgeAdapter.ts'
import { pageClient } from './pageClient.ts'

export const desktopClient = axios.create({
  adapter: bridgeAdapter,
  responseType: 'text',
  // The adapter parses bodies itself (with its repair of stray control characters).
  transformResponse: [(data: unknown) => data],
})

desktopClient.interceptors.request.use((config) => {
  config.headers.set('X-Requested-With', 'XMLHttpRequest')
  const token = readAccessToken()
  if (token) config.headers.set('Authorization', 'Bearer ' + token)
  return config
})

function client(): AxiosInstance {
  return isDesktopRuntime() ? desktopClient : pageClient
}

// An answer's body is whatever the service sent (JSON, or text when it is not JSON): callers
// check its shape before they rely on it.
export type ServiceResponse = AxiosResponse<unknown>

export const api = {
  request: (config: AxiosRequestConfig): Promise<ServiceResponse> => client().request(config),
  get: (url: string, options?: AxiosRequestConfig): Promise<ServiceResponse> => client().get(url, options),
  delete: (url: string, options?: AxiosRequestConfig): Promise<ServiceResponse> => client().delete(url, options),
  head: (url: string, options?: AxiosRequestConfig): Promise<ServiceResponse> => client().head(url, options),
  post: (url: string, data?: unknown, options?: AxiosRequestConfig): Promise<ServiceResponse> =>
    client().post(url, data, options),
  put: (url: string, data?: unknown, options?: AxiosRequestConfig): Promise<ServiceResponse> =>
    client().put(url, data, options),
  patch: (url: string, data?: unknown, options?: AxiosRequestConfig): Promise<ServiceResponse> =>
    client().patch(url, data, options),
}

export default api
