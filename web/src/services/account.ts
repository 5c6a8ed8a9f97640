import api from './apiClient.ts'
import { authHeader } from './authHeader.ts'
import type { ServiceResponse } from './apiClient.ts'
import { isRecord } from '../types/guards.ts'
import type { FeatureWidget, NotificationPreferencesRequest } from '../types/records.ts'

export interface BalanceHistoryQuery {
  page?: number
  balance_types: unknown
  direction?: string
  group_by?: string
}

// A service that stalls must not leave the sign-in spinning: after this long the request
// fails like any other, and the user can try again.
export const SIGN_IN_TIMEOUT_MS = 30_000

export function singByPin(pin: string): Promise<ServiceResponse> {
  return api.post('/api/account/sing_by_pin', { pin }, { timeout: SIGN_IN_TIMEOUT_MS })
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

export function saveNotificationPreferences(preferences: string[]): Promise<ServiceResponse> {
  const body: NotificationPreferencesRequest = { preferences }
  return api.put('/account/preferences/notifications', body, { headers: authHeader() })
}

function readFeatureWidget(value: unknown): FeatureWidget | null {
  if (!isRecord(value) || typeof value.feature_key !== 'string') return null
  return { ...value, feature_key: value.feature_key, is_dismissed: value.is_dismissed === true }
}

// The hints under `data` (a bare list is read too); one without a key cannot be asked for.
export async function fetchFeatureWidgets(): Promise<FeatureWidget[]> {
  const answer: unknown = (await api.post('/account/feature_widgets', {}, { headers: authHeader() })).data
  const list: unknown = isRecord(answer) ? answer.data : answer
  return (Array.isArray(list) ? list : []).map(readFeatureWidget).filter((widget) => widget !== null)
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
  saveNotificationPreferences,
  fetchFeatureWidgets,
  fetchPin,
  fetchAppInfo,
}
export default accountService
