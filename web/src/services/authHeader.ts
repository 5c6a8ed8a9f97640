import { readAccessToken } from '../auth/session.ts'

// Headers that sign a service request with the stored token; none when signed out.
export function authHeader(): Record<string, string> {
  const token = readAccessToken()
  if (!token) return {}
  return { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' }
}

export default authHeader
