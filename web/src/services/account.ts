import api from './apiClient.ts'
import { authHeader } from './authHeader.ts'
import type { ServiceResponse } from './apiClient.ts'

export interface BalanceHistoryQuery {
  page?: number
  balance_types: unknown
  direction?: string
  group_by?: string
}

export function singByPin(pin: string): Promise<ServiceResponse> {
  return api.post('/api/account/sing_by_pin', { pin })
}

export function fetchUsage(): Promise<ServiceResponse> {
  return api.post('/account/usage', {}, { headers: authHeader() })
}

export function fetchBadges(): Promise<ServiceResponse> {
  return api.post('/account/badges', {}, { headers: authHeader() })
}

export function fetchCounters(): Promise<ServiceResponse> {
  return api.post('/account/counters', {}, { headers: authHeader() })
}

export function fetchBalance(): Promise<ServiceResponse> {
  return api.post('/account/balance', {}, { headers: authHeader() })
}

export function fetchBalanceHistory(query: BalanceHistoryQuery): Promise<ServiceResponse> {
  return api.post('/account/balance/history', query, { headers: authHeader() })
}

export function fetchNotificationPreferences(): Promise<ServiceResponse> {
  return api.post('/account/preferences/notifications', {}, { headers: authHeader() })
}

export function fetchPin(): Promise<ServiceResponse> {
  return api.post('/account/fetch_pin', {}, { headers: authHeader() })
}

export function fetchAppInfo(): Promise<ServiceResponse> {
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
