// The stored sign-in record `user` and the token reader every module signs requests with.
import { jwtDecode } from 'jwt-decode'

export const USER_STORAGE_KEY = 'user'

function storage() {
  try {
    return typeof window !== 'undefined' && window.localStorage ? window.localStorage : null
  } catch {
    return null
  }
}

// The website's server page may name the browser account it belongs to.
export function browserAccountUserId() {
  const marker = typeof window !== 'undefined' ? window.SIGNED_IN_USER_ID : undefined
  return marker === undefined || marker === null ? null : String(marker)
}

export function hasSignedInBrowserAccount() {
  return browserAccountUserId() !== null
}

export function decodeTokenPayload(token) {
  return jwtDecode(token)
}

function storedRecordToken() {
  const store = storage()
  if (store === null) return null
  let record
  try {
    const text = store.getItem(USER_STORAGE_KEY)
    if (text === null) return null
    record = JSON.parse(text)
  } catch {
    return null
  }
  if (record === null || typeof record !== 'object' || Array.isArray(record)) return null
  if (typeof record.accessToken !== 'string') return null
  return record.accessToken
}

function tokenBelongsTo(token, userId) {
  try {
    return String(decodeTokenPayload(token)?.sub) === userId
  } catch {
    return false
  }
}

// The stored access token, or null.
export function readAccessToken() {
  const token = storedRecordToken()
  if (token === null) return null
  const marker = browserAccountUserId()
  if (marker !== null && !tokenBelongsTo(token, marker)) return null
  return token
}

export function storeAccessToken(token) {
  storage()?.setItem(USER_STORAGE_KEY, JSON.stringify({ accessToken: token }))
}

export function clearStoredUser() {
  storage()?.removeItem(USER_STORAGE_KEY)
}

// Ends the session's stored part. On the website a record is kept when the page belongs to a
// browser account the stored token is not valid for (it is another login's record).
export function clearSession() {
  const marker = browserAccountUserId()
  const token = storedRecordToken()
  if (marker !== null && token !== null && !tokenBelongsTo(token, marker)) return
  clearStoredUser()
}
