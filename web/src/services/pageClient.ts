// The page's own HTTP client: requests from the web view to the page's origin, no bridge.
import '../bigintJson.ts'
import axios, { isAxiosError } from 'axios'
import type { AxiosInstance } from 'axios'
import { clearStoredUser } from '../auth/session.ts'

declare module 'axios' {
  interface AxiosRequestConfig {
    /** A 401 answer to this request does not sign the website out. */
    skipAuthRedirect?: boolean
  }
}

export const LOGIN_LOCATION = '/#/login'

export function createPageClient(): AxiosInstance {
  const created = axios.create()
  created.interceptors.request.use((config) => {
    config.headers.set('X-Requested-With', 'XMLHttpRequest')
    return config
  })
  created.interceptors.response.use(
    (response) => response,
    (error: unknown) => {
      if (isAxiosError(error) && error.response?.status === 401 && !error.config?.skipAuthRedirect) {
        clearStoredUser()
        window.location.replace(LOGIN_LOCATION)
        return Promise.reject(new Error('Not logged in'))
      }
      return Promise.reject(error)
    },
  )
  return created
}

export const pageClient = createPageClient()
