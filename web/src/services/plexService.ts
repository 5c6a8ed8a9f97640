// The Plex calls the dashboard makes: the invitation state and the node orders its node filter
// is built from. Both records are the Plex feature's own; only their containers are checked.
import api from './apiClient.ts'
import { authHeader } from './authHeader.ts'
import { isRecord } from '../types/guards.ts'
import { objectOf, readEntries } from './answerFields.ts'
import type { PlexInfoAnswer, PlexOrder } from '../types/records.ts'

export async function getPlexInfo(): Promise<PlexInfoAnswer> {
  const data = objectOf((await api.post('/account/plex/info', {}, { headers: authHeader() })).data).data
  return { data: isRecord(data) ? data : null }
}

export async function getPlexOrders(): Promise<PlexOrder[]> {
  const answer = (await api.post('/api/plex/orders', {}, { headers: authHeader() })).data
  return readEntries(objectOf(answer).data, (entry): PlexOrder | null => (isRecord(entry) ? entry : null))
}

export const plexService = { getPlexInfo, getPlexOrders }
export default plexService
