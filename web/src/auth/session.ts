// The stored sign-in record `user` and the token reader every module signs requests with.
import { jwtDecode } from 'jwt-decode'
import { isRecord } from '../types/guards.ts'
import type { AccessTokenPayload, StoredRecords, StoredUser } from '../types/records.ts'

declare global {
  interface Window {
    /** Set by the website's server page to the browser account's user id. */
    SIGNED_IN_USER_ID?: string | number | null
  }
}

export const USER_STORAGE_KEY: keyof StoredRecords = 'user'

function storage(): Storage | null {
  try {
    return typeof window !== 'undefined' && window.localStorage ? window.localStorage : null
  } catch {
    return null
  }
}

// The website's server page may name the browser account it belongs to.
export function browserAccountUserId(): string | null {
  const marker = typeof window !== 'undefined' ? window.SIGNED_IN_USER_ID : undefined
  return marker === undefined || marker === null ? null : String(marker)
}

export function hasSignedInBrowserAccount(): boolean {
  return browserAccountUserId() !== null
}

// Reads `sub` and `roles` of the token's payload; fails when the token does not decode.
export function decodeTokenPayload(token: string): AccessTokenPayload {
  const payload: unknown = jwtDecode<unknown>(token)
  if (!isRecord(payload)) return {}
  const read: AccessTokenPayload = {}
  if (typeof payload.sub === 'string' || typeof payload.sub === 'number') read.sub = payload.sub
  if (Array.isArray(payload.roles)) {
    read.roles = payload.roles.filter((role): role is string => typeof role === 'string')
  }
  return read
}

function storedRecordToken(): string | null {
  const store = storage()
  if (store === null) return null
  let record: unknown
  try {
    const text = store.getItem(USER_STORAGE_KEY)
    if (text === null) return null
    record = JSON.parse(text)
  } catch {
    return null
  }
  if (!isRecord(record)) return null
  if (typeof record.accessToken !== 'string') return null
  return record.accessToken
}

function tokenBelongsTo(token: string, userId: string): boolean {
  try {
    return String(decodeTokenPayload(token).sub) === userId
  } catch {
    return false
  }
}

// The stored access token, or null.
export function readAccessToken(): string | null {
  const token = storedRecordToken()
  if (token === null) return null
  const marker = browserAccountUserId()
  if (marker !== null && !tokenBelongsTo(token, marker)) return null
  return token
}

export function storeAccessToken(token: string): void {
  const record: StoredUser = { accessToken: token }
  storage()?.setItem(USER_STORAGE_KEY, JSON.stringify(record))
}

export function clearStoredUser(): void {
  storage()?.removeItem(USER_STORAGE_KEY)
}

// Ends the session's stored part. On the website a record is kept when the page belongs to a
// browser account the stored token is not valid for (it is another login's record).
export function clearSession(): void {
  const marker = browserAccountUserId()
  const token = storedRecordToken()
  if (marker !== null && token !== null && !tokenBelongsTo(token, marker)) return
  clearStoredUser()
}
