// Readers of the item service's answers. An item or file without a usable id is dropped (it
// cannot be keyed, downloaded or merged); any other odd field is replaced by a neutral value.
// Fields the program does not read pass through as they came.
import { isRecord } from '../types/guards.ts'
import type {
  FileLinkAnswer,
  JobConversionState,
  JobFile,
  JobFileActionAnswer,
  JobFilesAnswer,
  JobItem,
  JobSelectAllAnswer,
  JobSource,
  JobStatusChange,
  JobStatusCounts,
  JobsListAnswer,
  RestoreBatchAnswer,
  RestoreBatchResult,
  TitledRecord,
  UploadLanding,
  UploadLandingAnswer,
} from '../types/records.ts'
import {
  countsOf,
  flagOf,
  isId,
  numberOf,
  numberOrNull,
  objectOf,
  readEntries,
  readListAnswer,
  readMessageAnswer,
  readStatusAnswer,
  readTitledRecord,
  textOf,
  textOrNull,
} from './answerFields.ts'

const JOB_STATUS_COUNT_NAMES = [
  'all',
  'created',
  'started',
  'transferring',
  'transferred',
  'completed',
  'removed',
  'error_unavailable',
  'error_transfer_failed',
] as const satisfies readonly (keyof JobStatusCounts)[]

export function readJobStatusCounts(value: unknown): JobStatusCounts {
  const counts = objectOf(value)
  const read = {} as JobStatusCounts
  for (const name of JOB_STATUS_COUNT_NAMES) read[name] = numberOf(counts[name])
  return read
}

function readStatusChange(value: unknown): JobStatusChange | null {
  if (!isRecord(value) || typeof value.to_status !== 'string') return null
  return {
    from_status: textOrNull(value.from_status),
    to_status: value.to_status,
    created_at: textOf(value.created_at),
  }
}

function readConversion(value: unknown): JobConversionState | null {
  if (!isRecord(value)) return null
  return { ...value, is_in_progress: flagOf(value.is_in_progress), is_completed: flagOf(value.is_completed) }
}

function readSource(value: unknown): JobSource | null {
  if (!isRecord(value) || !isId(value.id)) return null
  const parent = readTitledRecord(value.parent_category)
  return {
    ...value,
    id: value.id,
    title: textOf(value.title),
    slug: textOf(value.slug),
    show_link: flagOf(value.show_link),
    parent_category: parent,
    tags: readEntries(value.tags, (tag) => (isRecord(tag) && typeof tag.title === 'string' ? { title: tag.title } : null)),
  }
}

function readFileReview(value: unknown): JobItem['file_review'] {
  if (!isRecord(value)) return null
  return {
    liked_files: numberOf(value.liked_files),
    disliked_files: numberOf(value.disliked_files),
    total_files: numberOf(value.total_files),
  }
}

function readPlexNodeMove(value: unknown): JobItem['job_plex_node_move'] {
  if (!isRecord(value) || !isId(value.plex_node_id)) return null
  return { ...value, status: textOf(value.status), plex_node_id: value.plex_node_id }
}

export function readJobItem(value: unknown): JobItem | null {
  if (!isRecord(value) || !isId(value.id)) return null
  const statusEnum = value.status_enum
  return {
    ...value,
    id: value.id,
    title: textOf(value.title),
    slug: textOf(value.slug),
    show_link: flagOf(value.show_link),
    job_type: textOf(value.job_type),
    created_at: textOf(value.created_at),
    removed_at: textOrNull(value.removed_at),
    cover_250: textOrNull(value.cover_250),
    hls_vtt: textOrNull(value.hls_vtt),
    status: textOf(value.status),
    // An unknown word reads as the unknown status too, so it is kept only when it is text.
    status_enum: typeof statusEnum === 'string' ? (statusEnum as JobItem['status_enum']) : null,
    status_timeline: readEntries(value.status_timeline, readStatusChange),
    is_completed: flagOf(value.is_completed),
    is_paused: flagOf(value.is_paused),
    is_partial: flagOf(value.is_partial),
    percent: numberOf(value.percent),
    remaining_time: numberOrNull(value.remaining_time),
    is_source_maintenance: flagOf(value.is_source_maintenance),
    source_site_disabled: flagOf(value.source_site_disabled),
    probably_undeliverable: flagOf(value.probably_undeliverable),
    is_drive_fail: flagOf(value.is_drive_fail),
    files_count: numberOf(value.files_count),
    size: numberOf(value.size),
    is_in_archive: flagOf(value.is_in_archive),
    is_upload: flagOf(value.is_upload),
    is_moved_to_plex: flagOf(value.is_moved_to_plex),
    is_upload_to_plex: typeof value.is_upload_to_plex === 'boolean' ? value.is_upload_to_plex : null,
    job_upload_to_plex: value.job_upload_to_plex ?? null,
    job_plex_node_move: readPlexNodeMove(value.job_plex_node_move),
    plex_node_removed_at: textOrNull(value.plex_node_removed_at),
    source: readSource(value.source),
    job_convert_ai: readConversion(value.job_convert_ai),
    job_convert_ai_pictures: readConversion(value.job_convert_ai_pictures),
    job_convert_transcode: readConversion(value.job_convert_transcode),
    file_review: readFileReview(value.file_review),
    similar: readEntries(value.similar, (entry) => (isRecord(entry) && ('Source' in entry || 'Movie' in entry) ? entry : null)) as JobItem['similar'],
  }
}

/** A pushed change of an item: only the fields the message carries, each read as in a full record. */
export type JobChange = Pick<JobItem, 'id'> & Partial<JobItem>

export function readJobChange(value: unknown): JobChange | null {
  const full = readJobItem(value)
  if (full === null || !isRecord(value)) return null
  // A missing field is not a neutral value: merging one would overwrite what the card knows.
  const change: Record<string, unknown> = { id: full.id }
  for (const key of Object.keys(value)) change[key] = (full as unknown as Record<string, unknown>)[key]
  return change as JobChange
}

export function readJobsListAnswer(value: unknown): JobsListAnswer {
  const answer = objectOf(value)
  return {
    ...readListAnswer(answer, readJobItem),
    plex_transfer_status_counts: countsOf(answer.plex_transfer_status_counts),
    plex_storage_transfer_status_counts: countsOf(answer.plex_storage_transfer_status_counts),
    job_status_counts: readJobStatusCounts(answer.job_status_counts),
  }
}

/** The item of "/account/jobs/show", or null when there is none (or none that can be used). */
export function readJobShowAnswer(value: unknown): JobItem | null {
  return readJobItem(objectOf(value).data)
}

export function readTitledList(value: unknown): TitledRecord[] {
  return readEntries(objectOf(value).data, readTitledRecord)
}

export function readJobFile(value: unknown): JobFile | null {
  if (!isRecord(value) || !isId(value.id)) return null
  const reason = value.download_unavailable_reason
  return {
    ...value,
    id: value.id,
    path: textOf(value.path),
    display_filename: textOrNull(value.display_filename),
    filename: textOf(value.filename),
    filetype: textOf(value.filetype),
    size: numberOf(value.size),
    percent: numberOf(value.percent),
    cover_100: textOrNull(value.cover_100),
    is_deleted: flagOf(value.is_deleted),
    quarantined_at: textOrNull(value.quarantined_at),
    quarantine_due_at: textOrNull(value.quarantine_due_at),
    can_restore_hidden: flagOf(value.can_restore_hidden),
    can_rename: flagOf(value.can_rename),
    checked: flagOf(value.checked),
    selected: flagOf(value.selected),
    // Anything but a text reason reads as available; a text is kept whatever its wording.
    download_unavailable_reason: textOrNull(reason),
  }
}

export function readJobFilesAnswer(value: unknown): JobFilesAnswer {
  const answer = objectOf(value)
  return {
    ...readListAnswer(answer, readJobFile),
    hidden_files_count: numberOf(answer.hidden_files_count),
    hidden_quarantine_pending_count: numberOf(answer.hidden_quarantine_pending_count),
    hidden_quarantine_next_at: textOrNull(answer.hidden_quarantine_next_at),
  }
}

export function readJobFileActionAnswer(value: unknown): JobFileActionAnswer {
  const file = readJobFile(objectOf(value).data)
  return file === null ? readStatusAnswer(value) : { ...readStatusAnswer(value), data: file }
}

export function readJobSelectAllAnswer(value: unknown): JobSelectAllAnswer {
  return { ...readStatusAnswer(value), data: readJobItem(objectOf(value).data) }
}

function readRestoreResult(value: unknown): RestoreBatchResult | null {
  if (!isRecord(value) || !isId(value.id)) return null
  return { id: value.id, status: flagOf(value.status), ...readMessageAnswer(value) }
}

export function readRestoreBatchAnswer(value: unknown): RestoreBatchAnswer {
  return { ...readStatusAnswer(value), results: readEntries(objectOf(value).results, readRestoreResult) }
}

export function readUploadLandingAnswer(value: unknown): UploadLandingAnswer {
  return {
    data: readEntries(objectOf(value).data, (entry): UploadLanding | null => (isRecord(entry) ? entry : null)),
  }
}

/** The file's address; an answer without one is a failure, not a link to "undefined". */
export function readFileLinkAnswer(value: unknown): FileLinkAnswer {
  const data = objectOf(value).data
  if (typeof data !== 'string' || data === '') throw new Error('The answer holds no file address.')
  return { data }
}
