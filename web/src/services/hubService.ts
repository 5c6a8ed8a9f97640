// The Hub calls of the dashboard and the upscales view: the user's S3 connections and their
// folders (the copy-to-S3 chooser), the Hub copy jobs, and the upscale chat conversations.
import api from './apiClient.ts'
import { authHeader } from './authHeader.ts'
import { isRecord } from '../types/guards.ts'
import { flagOf, isId, numberOf, objectOf, readEntries, textOrNull } from './answerFields.ts'
import type {
  HubConnection,
  HubConnectionEntry,
  HubConnectionFilesAnswer,
  HubConnectionFilesQuery,
  HubConversation,
  HubCopyJob,
  HubJobsRequest,
  OutgoingInteger,
} from '../types/records.ts'

const FILES_PAGE = 50
const FOLDERS_PAGE = 200

export interface ConnectionListing {
  parentId?: string | number | null
  q?: string | null
  cursor?: string | null
  /** Folders are listed in longer pages. */
  folders?: boolean
}

function readWithId<T extends { id: unknown }>(value: unknown, isKey: (id: unknown) => boolean): T | null {
  return isRecord(value) && isKey(value.id) ? (value as T) : null
}

const isEntryKey = (id: unknown): boolean => isId(id) || (typeof id === 'string' && id !== '')

export async function getHubConnections(): Promise<HubConnection[]> {
  const answer = (await api.post('/hub/connections', {}, { headers: authHeader() })).data
  return readEntries(objectOf(answer).data, (entry) => readWithId<HubConnection>(entry, isId))
}

export async function getHubConnectionFiles(
  connectionId: OutgoingInteger,
  { parentId = null, q = null, cursor = null, folders = false }: ConnectionListing = {},
): Promise<HubConnectionFilesAnswer> {
  const params: HubConnectionFilesQuery = {
    parent_id: parentId,
    q,
    limit: folders ? FOLDERS_PAGE : FILES_PAGE,
    cursor,
  }
  const path = '/hub/connection/' + encodeURIComponent(String(connectionId)) + '/files'
  const answer = objectOf((await api.get(path, { params, headers: authHeader() })).data)
  const data = readEntries(answer.data, (entry) => readWithId<HubConnectionEntry>(entry, isEntryKey))
  const next = textOrNull(answer.next_cursor)
  return {
    data,
    total: numberOf(answer.total, data.length),
    next_cursor: next,
    // Without a cursor there is nothing to continue from, whatever the flag says.
    has_more: flagOf(answer.has_more) && next !== null,
  }
}

export async function getHubJobs(): Promise<HubCopyJob[]> {
  const body: HubJobsRequest = { include_completed: true }
  const answer = (await api.post('/hub/jobs', body, { headers: authHeader() })).data
  return readEntries(objectOf(answer).data, (entry) => readWithId<HubCopyJob>(entry, isId))
}

function readConversation(value: unknown): HubConversation | null {
  if (!isRecord(value)) return null
  const participants = value.participants
  return {
    ...value,
    upscale_pack_id: isId(value.upscale_pack_id) ? value.upscale_pack_id : null,
    last_message_at: textOrNull(value.last_message_at),
    messages_total: numberOf(value.messages_total),
    participants: Array.isArray(participants) || typeof participants === 'number' ? participants : [],
    buyer: value.buyer ?? null,
    seller: value.seller ?? null,
  }
}

// The conversations under `data`, or as a bare list.
export async function getHubConversations(scope: 'upscale'): Promise<HubConversation[]> {
  const answer: unknown = (await api.get('/hub/conversations', { params: { scope }, headers: authHeader() })).data
  return readEntries(Array.isArray(answer) ? answer : objectOf(answer).data, readConversation)
}

export const hubService = { getHubConnections, getHubConnectionFiles, getHubJobs, getHubConversations }
export default hubService
