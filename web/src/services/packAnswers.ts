// Readers of the upscale pack answers: a pack or an upscale without a usable id is dropped, any
// other odd field gets a neutral value, and fields the program does not read pass through.
import { isRecord } from '../types/guards.ts'
import type {
  CompareFramesAnswer,
  PackSubscriptionAnswer,
  PackWishlistAnswer,
  UpscalePack,
  UpscalePackFile,
  UpscalePackFilesAnswer,
  UpscalePacksAnswer,
} from '../types/records.ts'
import {
  flagOf,
  isId,
  listOf,
  numberOf,
  numberOrNull,
  objectOf,
  readListAnswer,
  textOf,
  textOrNull,
} from './answerFields.ts'

export function readUpscalePack(value: unknown): UpscalePack | null {
  if (!isRecord(value) || !isId(value.id)) return null
  return {
    ...value,
    id: value.id,
    title: textOf(value.title),
    slug: textOf(value.slug),
    created_at: textOf(value.created_at),
    username: textOf(value.username),
    user_id: isId(value.user_id) ? value.user_id : null,
    latest_file_added_at: textOrNull(value.latest_file_added_at),
    cover_250: textOrNull(value.cover_250),
    is_adult: flagOf(value.is_adult),
    is_subscribed: flagOf(value.is_subscribed),
    is_in_archive: flagOf(value.is_in_archive),
    status: textOf(value.status),
    type: textOf(value.type),
    files_count: numberOf(value.files_count),
    my_files_count: numberOf(value.my_files_count),
    found_videos_count: numberOf(value.found_videos_count),
    in_progress_files_count: numberOf(value.in_progress_files_count),
    in_progress_files_total_count: numberOf(value.in_progress_files_total_count),
    compare_clips: listOf(value.compare_clips),
    chat_messages_total: numberOf(value.chat_messages_total),
    chat_participants_total: numberOf(value.chat_participants_total),
    allow_files_bypass_enhance_service: flagOf(value.allow_files_bypass_enhance_service),
  }
}

export function readUpscalePacksAnswer(value: unknown): UpscalePacksAnswer {
  const answer = objectOf(value)
  return {
    ...readListAnswer(answer, readUpscalePack),
    created_total: numberOf(answer.created_total),
    owned_total: numberOf(answer.owned_total),
    archive_total: numberOf(answer.archive_total),
    wishlist_total: numberOf(answer.wishlist_total),
  }
}

export function readUpscalePackFile(value: unknown): UpscalePackFile | null {
  if (!isRecord(value) || !isId(value.id)) return null
  return {
    ...value,
    id: value.id,
    title: textOf(value.title),
    size: numberOrNull(value.size),
    mp4_url: textOrNull(value.mp4_url),
    is_current_user_owner: flagOf(value.is_current_user_owner),
    is_current_user_bought: flagOf(value.is_current_user_bought),
    is_drive_fail: flagOf(value.is_drive_fail),
    download_unavailable_reason: textOrNull(value.download_unavailable_reason),
  }
}

export function readUpscalePackFilesAnswer(value: unknown): UpscalePackFilesAnswer {
  const answer = objectOf(value)
  return {
    ...readListAnswer(answer, readUpscalePackFile),
    in_progress_files: answer.in_progress_files ?? null,
    wishlist_video_ids: listOf(answer.wishlist_video_ids).filter(isId),
  }
}

// The new subscription state is the answer's point: without it the change is not confirmed.
export function readPackSubscriptionAnswer(value: unknown): PackSubscriptionAnswer {
  const answer = objectOf(value)
  if (typeof answer.is_subscribed !== 'boolean') throw new Error('The answer holds no subscription state.')
  return {
    is_subscribed: answer.is_subscribed,
    show_email_preferences_overlay: flagOf(answer.show_email_preferences_overlay),
    email_subscribed_content_enabled: flagOf(answer.email_subscribed_content_enabled),
  }
}

// Likewise the wishlist flag.
export function readPackWishlistAnswer(value: unknown): PackWishlistAnswer {
  const answer = objectOf(value)
  if (typeof answer.is_in_wishlist !== 'boolean') throw new Error('The answer holds no wishlist state.')
  return { is_in_wishlist: answer.is_in_wishlist, wishlist_total: numberOf(answer.wishlist_total) }
}

export function readCompareFramesAnswer(value: unknown): CompareFramesAnswer {
  return objectOf(value)
}
