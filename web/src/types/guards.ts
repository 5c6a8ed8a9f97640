// Checks that turn a value read at a boundary (a bridge answer or event, a service answer, a
// stored text once parsed) into one of the record types. Each checks the fields the front end
// relies on and lets other keys pass, as the readers of those records do.
import type {
  AccountUsage,
  AppAutostartState,
  AppUpdateDownloadEvent,
  AppUpdateMetadata,
  Badge,
  DownloadEventName,
  DownloadEventPayloads,
  DownloadFileProgress,
  DownloadFileStatus,
  DownloadJobProgress,
  DownloadLinkFile,
  DownloadLinksAnswer,
  DownloadState,
  HeaderPair,
  HopAvailabilityAnswer,
  HopStatus,
  HttpFetchAnswer,
  QueueEntry,
  SavedFileEntry,
  TauriDownloadId,
} from './records.ts'

/** A JSON object (not null, not an array). */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

const isInteger = (value: unknown): value is number => Number.isInteger(value)
const isDouble = (value: unknown): value is number | null => value === null || typeof value === 'number'
const isText = (value: unknown): value is string => typeof value === 'string'
const isAbsent = (value: unknown): value is null | undefined => value === null || value === undefined
// An id or a figure that the service may write as a number or as text, or leave out.
const isLooseScalar = (value: unknown): boolean =>
  isAbsent(value) || typeof value === 'number' || typeof value === 'string'

export function isTauriDownloadId(value: unknown): value is TauriDownloadId {
  if (isInteger(value)) return true
  return isRecord(value) && isInteger(value.job_id) && isInteger(value.file_id)
}

export function isDownloadState(value: unknown): value is DownloadState {
  if (value === 'Waiting' || value === 'Started') return true
  if (!isRecord(value)) return false
  if ('Failed' in value) return isText(value.Failed)
  const retry = value.Retry
  return (
    isRecord(retry) &&
    isInteger(retry.attempt) &&
    isInteger(retry.limit) &&
    isInteger(retry.delay_secs) &&
    isText(retry.reason)
  )
}

export function isDownloadFileProgress(value: unknown): value is DownloadFileProgress {
  return (
    isRecord(value) &&
    isTauriDownloadId(value.download_id) &&
    isInteger(value.job_file_id) &&
    isInteger(value.filesize) &&
    isDouble(value.percentage) &&
    isInteger(value.transferred) &&
    isDouble(value.transfer_rate)
  )
}

export function isDownloadJobProgress(value: unknown): value is DownloadJobProgress {
  return (
    isRecord(value) &&
    isTauriDownloadId(value.download_id) &&
    isInteger(value.total_files_count) &&
    isInteger(value.downloaded_files_count) &&
    isDouble(value.percentage) &&
    isInteger(value.total_files_size)
  )
}

export function isHopStatus(value: unknown): value is HopStatus {
  return (
    isRecord(value) &&
    isTauriDownloadId(value.download_id) &&
    isInteger(value.job_file_id) &&
    isDownloadState(value.state)
  )
}

/** The check of each download event's payload. */
export const DOWNLOAD_EVENT_GUARDS: {
  [E in DownloadEventName]: (value: unknown) => value is DownloadEventPayloads[E]
} = {
  DOWNLOAD_JOB_PROGRESS: isDownloadJobProgress,
  DOWNLOAD_JOB_FINISHED: isDownloadJobProgress,
  DOWNLOAD_JOB_FILE_PROGRESS: isDownloadFileProgress,
  DOWNLOAD_JOB_FILE_FINISHED: isDownloadFileProgress,
  DOWNLOAD_JOB_CANCELLED: isTauriDownloadId,
  DOWNLOAD_HOP_STATUS: isHopStatus,
}

export function isDownloadFileStatus(value: unknown): value is DownloadFileStatus {
  return isRecord(value) && typeof value.exists === 'boolean' && isInteger(value.size)
}

export function isAppAutostartState(value: unknown): value is AppAutostartState {
  return (
    isRecord(value) &&
    typeof value.on === 'boolean' &&
    (value.refusal === null || isText(value.refusal))
  )
}

export function isAppUpdateMetadata(value: unknown): value is AppUpdateMetadata {
  return (
    isRecord(value) && isText(value.version) && isText(value.currentVersion) && isText(value.notes)
  )
}

export function isAppUpdateDownloadEvent(value: unknown): value is AppUpdateDownloadEvent {
  if (!isRecord(value)) return false
  const data = value.data
  switch (value.event) {
    case 'Started':
      return isRecord(data) && isInteger(data.filesize)
    case 'Progress':
      return isRecord(data) && typeof data.percentage === 'number' && isInteger(data.transferred)
    case 'Finished':
      return true
    default:
      return false
  }
}

export function isHeaderPair(value: unknown): value is HeaderPair {
  return Array.isArray(value) && value.length === 2 && isText(value[0]) && isText(value[1])
}

export function isHttpFetchAnswer(value: unknown): value is HttpFetchAnswer {
  return (
    isRecord(value) &&
    isInteger(value.status) &&
    isInteger(value.rid) &&
    (value.statusText === undefined || isText(value.statusText)) &&
    (value.url === undefined || isText(value.url)) &&
    (value.headers === undefined || (Array.isArray(value.headers) && value.headers.every(isHeaderPair)))
  )
}

export function isQueueEntry(value: unknown): value is QueueEntry {
  return (
    isRecord(value) &&
    isText(value.jobId) &&
    isText(value.title) &&
    isText(value.downloadRoot) &&
    isText(value.queuedAt) &&
    (value.hopUserId === undefined || isText(value.hopUserId))
  )
}

export function isSavedFileEntry(value: unknown): value is SavedFileEntry {
  return (
    isRecord(value) &&
    isText(value.id) &&
    isText(value.path) &&
    isText(value.filename) &&
    typeof value.size === 'number' &&
    isText(value.completedAt)
  )
}

// The usage record as far as the program reads it; its other figures pass as they came.
export function isAccountUsage(value: unknown): value is AccountUsage {
  if (!isRecord(value)) return false
  const disk = value.disk
  if (isAbsent(disk)) return true
  if (!isRecord(disk) || !isLooseScalar(disk.percent) || !isLooseScalar(disk.percent_archive)) return false
  const user = disk.user
  return isAbsent(user) || (isRecord(user) && isLooseScalar(user.id))
}

export function isBadge(value: unknown): value is Badge {
  return isRecord(value) && isText(value.notification_type) && isLooseScalar(value.job_id)
}

export function isDownloadLinkFile(value: unknown): value is DownloadLinkFile {
  return (
    isRecord(value) &&
    isInteger(value.id) &&
    isText(value.path) &&
    isText(value.filename) &&
    typeof value.size === 'number' &&
    isText(value.url)
  )
}

export function isDownloadLinksAnswer(value: unknown): value is DownloadLinksAnswer {
  return (
    isRecord(value) &&
    Array.isArray(value.data) &&
    value.data.every(isDownloadLinkFile) &&
    typeof value.total_files_size === 'number'
  )
}

export function isHopAvailabilityAnswer(value: unknown): value is HopAvailabilityAnswer {
  return isRecord(value) && typeof value.available === 'boolean'
}
