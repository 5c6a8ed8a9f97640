import api from './apiClient.js'
import { authHeader } from './authHeader.js'

export function singByPin(pin) {
  return api.post('/api/account/sing_by_pin', { pin })
}

export function fetchUsage() {
  return api.post('/account/usage', {}, { headers: authHeader() })
}

export function fetchBadges() {
  return api.post('/account/badges', {}, { headers: authHeader() })
}

export function fetchCounters() {
  return api.post('/account/counters', {}, { headers: authHeader() })
}

export function fetchBalance() {
  return api.post('/account/balance', {}, { headers: authHeader() })
}

export function fetchBalanceHistory(query) {
  return api.post('/account/balance/history', query, { headers: authHeader() })
}

export function fetchNotificationPreferences() {
  return api.post('/account/preferences/notifications', {}, { headers: authHeader() })
}

export function fetchPin() {
  return api.post('/account/fetch_pin', {}, { headers: authHeader() })
}

export function fetchAppInfo() {
  return api.get('/api/app/latest.json')
}

export const accountService = {
  singByPin,
  fetchUsage,
  fetchBadges,
  fetchCounters,
  fetchBalance,
  fetchBalanceHistory,
  fetchNotificationPreferences,
  fetchPin,
  fetchAppInfo,
}
export default accountService
