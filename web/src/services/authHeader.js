import { readAccessToken } from '../auth/session.js'

// Headers that sign a service request with the stored token; none when signed out.
export function authHeader() {
  const token = readAccessToken()
  if (!token) return {}
  return { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' }
}

export default authHeader
