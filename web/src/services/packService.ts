// The upscale packs service under "/account/ai", and the comparison calls of a single
// AI-enhanced file under "/account/jobs/ai". Errors of the API client reach the caller unchanged.
import api from './apiClient.ts'
import { authHeader } from './authHeader.ts'
import { readMessageAnswer } from './answerFields.ts'
import {
  readCompareFramesAnswer,
  readPackSubscriptionAnswer,
  readPackWishlistAnswer,
  readUpscalePackFilesAnswer,
  readUpscalePacksAnswer,
} from './packAnswers.ts'
import type {
  CompareFramesAnswer,
  CompareFramesRequest,
  MessageAnswer,
  OutgoingInteger,
  PackIdRequest,
  PackSubscriptionAnswer,
  PackWishlistAnswer,
  PackWishlistRequest,
  UpscalePackFilesAnswer,
  UpscalePackFilesRequest,
  UpscalePackFilter,
  UpscalePacksAnswer,
  UpscalePacksRequest,
} from '../types/records.ts'

const PREFIX = '/account/ai'
const FILE_COMPARE_PREFIX = '/account/jobs/ai/compare_frames'

/** Packs per page of the pack list. */
export const PACK_PAGE_SIZE = 12

export interface HasId {
  id: OutgoingInteger
}

export interface PackFilesOptions {
  page: OutgoingInteger
  sort?: string | null
  q?: string | null
  /** Only the upscales the user owns. */
  my?: boolean
  /** Only the wishlisted upscales. */
  wishlist?: boolean
}

export type PackCompareStep = 'set' | 'generate' | 'status' | 'delete' | 'reset'
export type FileCompareStep = 'view' | 'status' | 'generate' | 'set'

async function post(path: string, body: object): Promise<unknown> {
  return (await api.post(path, body, { headers: authHeader() })).data
}

export async function getPacks(filter: UpscalePackFilter, page: OutgoingInteger): Promise<UpscalePacksAnswer> {
  const body: UpscalePacksRequest = { ...filter, page, page_size: PACK_PAGE_SIZE }
  return readUpscalePacksAnswer(await post(PREFIX + '/pack/latest', body))
}

// The service reads an empty search and a switched-off choice as "not asked": they go as null.
export async function getPackFiles(pack: HasId, options: PackFilesOptions): Promise<UpscalePackFilesAnswer> {
  const body: UpscalePackFilesRequest = {
    pack_id: pack.id,
    page: options.page,
    sort: options.sort ?? null,
    q: options.q ? options.q : null,
    my: options.my ? true : null,
    wishlist: options.wishlist ? true : null,
  }
  return readUpscalePackFilesAnswer(await post(PREFIX + '/pack/files', body))
}

export async function subscribePack(pack: HasId): Promise<PackSubscriptionAnswer> {
  const body: PackIdRequest = { pack_id: pack.id }
  return readPackSubscriptionAnswer(await post(PREFIX + '/pack/subscribe', body))
}

export async function unsubscribePack(pack: HasId): Promise<PackSubscriptionAnswer> {
  const body: PackIdRequest = { pack_id: pack.id }
  return readPackSubscriptionAnswer(await post(PREFIX + '/pack/unsubscribe', body))
}

/** Takes one of the user's packs out of Trash ("Unarchive"). */
export async function togglePackArchive(pack: HasId): Promise<MessageAnswer> {
  const body: PackIdRequest = { pack_id: pack.id }
  return readMessageAnswer(await post(PREFIX + '/pack/archive', body))
}

export async function setPackFileWishlist(video: HasId, wished: boolean): Promise<PackWishlistAnswer> {
  const body: PackWishlistRequest = { video_id: video.id }
  const path = PREFIX + '/pack/file/wishlist'
  const response = wished
    ? await api.post(path, body, { headers: authHeader() })
    : await api.delete(path, { data: body, headers: authHeader() })
  return readPackWishlistAnswer(response.data)
}

export async function packCompareFrames(step: PackCompareStep, request: CompareFramesRequest): Promise<CompareFramesAnswer> {
  return readCompareFramesAnswer(await post(PREFIX + '/pack/compare_frames/' + step, request))
}

export async function fileCompareFrames(step: FileCompareStep, request: CompareFramesRequest): Promise<CompareFramesAnswer> {
  return readCompareFramesAnswer(await post(FILE_COMPARE_PREFIX + '/' + step, request))
}

export const packService = {
  getPacks,
  getPackFiles,
  subscribePack,
  unsubscribePack,
  togglePackArchive,
  setPackFileWishlist,
  packCompareFrames,
  fileCompareFrames,
}
export default packService
