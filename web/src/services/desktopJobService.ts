// The service calls the desktop download code makes under "/api/jobs": the links of an item's
// files, HOP availability and the HOP start.
import '../bigintJson.ts'
import api from './apiClient.ts'
import { authHeader } from './authHeader.ts'
import { getApiUrl } from './config.ts'
import type { ServiceResponse } from './apiClient.ts'
import { isDesktopRuntime } from '../native/bridge.ts'
import { isDownloadLinksAnswer, isHopAvailabilityAnswer } from '../types/guards.ts'
import type {
  DownloadLinksAnswer,
  DownloadLinksRequest,
  HopAvailabilityAnswer,
  HopStartRequest,
  OutgoingInteger,
} from '../types/records.ts'

const LINKS_PATH = '/api/jobs/links'
const HOP_AVAILABILITY_TTL_MS = 60_000

export interface LinksFilter {
  size_gt?: number | null
}

function unexpectedAnswer(path: string): Error {
  return new Error('Unexpected answer from ' + path)
}

function post(path: string, body: unknown): Promise<ServiceResponse> {
  return api.post(path, body, { headers: authHeader() })
}

function linksAnswer(path: string, response: ServiceResponse): DownloadLinksAnswer {
  if (!isDownloadLinksAnswer(response.data)) throw unexpectedAnswer(path)
  return response.data
}

// One slot: a call for another user replaces it. A failed answer is reused until it expires.
let hopCheck: { userId: string; expires: number; result: Promise<HopAvailabilityAnswer> } | null = null

async function requestHopAvailability(): Promise<HopAvailabilityAnswer> {
  const path = '/api/jobs/hop/available'
  const response = await post(path, {})
  if (!isHopAvailabilityAnswer(response.data)) throw unexpectedAnswer(path)
  return response.data
}

/** Whether the user may use HOP; the answer is kept for a minute. */
export function hopAvailability(userId: string): Promise<HopAvailabilityAnswer> {
  const now = Date.now()
  if (hopCheck !== null && hopCheck.userId === userId && now < hopCheck.expires) return hopCheck.result
  const result = requestHopAvailability()
  hopCheck = { userId, expires: now + HOP_AVAILABILITY_TTL_MS, result }
  return result
}

/** HOP links of an item, or of one of its files (a render as its negated id). */
export async function startHop(id: OutgoingInteger, fileId?: OutgoingInteger): Promise<DownloadLinksAnswer> {
  const path = '/api/jobs/hop/start'
  const body: HopStartRequest = fileId === undefined ? { id } : { id, file_id: fileId }
  return linksAnswer(path, await post(path, body))
}

export function generateDownloadLinksFormData(
  item: { id: OutgoingInteger },
  filter?: LinksFilter | null,
): DownloadLinksRequest {
  const body: DownloadLinksRequest = { id: item.id }
  if (filter?.size_gt !== undefined && filter.size_gt !== null) body.filter = { size_gt: filter.size_gt }
  if (isDesktopRuntime()) body.prefer_s3 = true
  return body
}

/** The links endpoint's full address. */
export async function generateDownloadLinksUrl(): Promise<string> {
  const url = await getApiUrl(LINKS_PATH)
  if (url === undefined) throw new Error('The API address is not available.')
  return url
}

/** In the desktop program, file addresses given as paths become addresses under the API origin. */
export function resolveNativeDownloadLinks(response: DownloadLinksAnswer, endpoint: string): DownloadLinksAnswer {
  if (!isDesktopRuntime()) return response
  return {
    ...response,
    data: response.data.map((file) =>
      file.url.startsWith('/') ? { ...file, url: new URL(file.url, endpoint).toString() } : file,
    ),
  }
}

async function fetchLinks(body: DownloadLinksRequest): Promise<DownloadLinksAnswer> {
  const endpoint = await generateDownloadLinksUrl()
  return resolveNativeDownloadLinks(linksAnswer(LINKS_PATH, await post(endpoint, body)), endpoint)
}

export function generateDownloadLinks(
  item: { id: OutgoingInteger },
  filter?: LinksFilter | null,
): Promise<DownloadLinksAnswer> {
  return fetchLinks(generateDownloadLinksFormData(item, filter))
}

export function generateDownloadLinksByJobId(
  jobId: OutgoingInteger,
  filter?: LinksFilter | null,
): Promise<DownloadLinksAnswer> {
  return fetchLinks(generateDownloadLinksFormData({ id: jobId }, filter))
}

/** A page of an item's public files (public item pages). */
export async function listPublicFiles(id: OutgoingInteger, page: number | bigint = 1, sort?: string | null): Promise<unknown> {
  const response = await post('/api/jobs/files', { id, page: BigInt(page), sort: sort ?? undefined })
  return response.data
}

export const desktopJobService = {
  hopAvailability,
  startHop,
  generateDownloadLinks,
  generateDownloadLinksByJobId,
  generateDownloadLinksFormData,
  generateDownloadLinksUrl,
  resolveNativeDownloadLinks,
  listPublicFiles,
}
export default desktopJobService
