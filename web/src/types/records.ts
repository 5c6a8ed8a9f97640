// The records that cross a boundary of the front end, one type each: what the native side
// answers and emits, what the service answers, and what the front end keeps in local storage.
// A change of shape belongs here first; the compiler then shows every place it reaches.
//
// Numbers: 64-bit ids and byte counts travel as JSON numbers and arrive as `number` (ids
// beyond 2^53 lose precision). Ids the front end computes with are big integers, which
// serialise as JSON numbers too, so arguments it sends accept `bigint` as well.

/** An id or count that the front end sends: a number, or a big integer written as one. */
export type OutgoingInteger = number | bigint

// --- native side: download records ----------------------------------------------------------

/** One file of an item: the job id and the file id (negative for a render). */
export interface TauriFileDownloadId {
  job_id: number
  file_id: number
}

/**
 * One download: a whole item as its job id (negative for an AI upscale), or one file of an
 * item. Written by the native side as a bare number or as {job_id, file_id}.
 */
export type TauriDownloadId = number | TauriFileDownloadId

/** A download id as the front end sends it (its ids may be big integers). */
export type OutgoingDownloadId = OutgoingInteger | { job_id: OutgoingInteger; file_id: OutgoingInteger }

/** One file to download, as `download_videos` and `download_video` take it. */
export interface TauriDownloadItem {
  /** The job id of the item the file belongs to. */
  download_id: OutgoingInteger
  /** The file's id within the job; for a HOP item the id sent to the relay. */
  job_file_id: OutgoingInteger
  /** Folder below the chosen download folder (may be empty). */
  path: string
  /** Blank after trimming: the name comes from the response. */
  filename: string
  /** Expected size in bytes; 0 when not known. */
  filesize: number
  /** A direct http(s) address, or "hop:" followed by the file's 43-character version token. */
  url: string
}

/**
 * Progress of one file: payload of DOWNLOAD_JOB_FILE_PROGRESS and DOWNLOAD_JOB_FILE_FINISHED.
 * A double that is not finite is written as null.
 */
export interface DownloadFileProgress {
  download_id: TauriDownloadId
  job_file_id: number
  filesize: number
  /** 0 to 100. */
  percentage: number | null
  /** Bytes present, a resumed part included. */
  transferred: number
  /** Mebibytes per second. */
  transfer_rate: number | null
}

/** Progress of one job: payload of DOWNLOAD_JOB_PROGRESS and DOWNLOAD_JOB_FINISHED. */
export interface DownloadJobProgress {
  download_id: TauriDownloadId
  total_files_count: number
  downloaded_files_count: number
  /** 100 × done ÷ total; null when not finite. */
  percentage: number | null
  /** The job's total size in bytes as the front end gave it. */
  total_files_size: number
}

/** A HOP transfer that waits before its next attempt. */
export interface DownloadRetry {
  attempt: number
  limit: number
  delay_secs: number
  reason: string
}

/**
 * The state of one HOP file: "Waiting" (no HOP slot free yet), "Started", a retry, or a
 * failure with the message shown to the user.
 */
export type DownloadState = 'Waiting' | 'Started' | { Retry: DownloadRetry } | { Failed: string }

/** Payload of DOWNLOAD_HOP_STATUS. */
export interface HopStatus {
  download_id: TauriDownloadId
  job_file_id: number
  state: DownloadState
}

/** Answer of `download_file_status`. */
export interface DownloadFileStatus {
  /** A regular file is at the path. */
  exists: boolean
  size: number
}

/** The events of the download code and their payloads. Each but DOWNLOAD_HOP_STATUS is also
 * sent under its name followed by "_" and the download key. */
export interface DownloadEventPayloads {
  DOWNLOAD_JOB_PROGRESS: DownloadJobProgress
  DOWNLOAD_JOB_FINISHED: DownloadJobProgress
  DOWNLOAD_JOB_FILE_PROGRESS: DownloadFileProgress
  DOWNLOAD_JOB_FILE_FINISHED: DownloadFileProgress
  DOWNLOAD_JOB_CANCELLED: TauriDownloadId
  DOWNLOAD_HOP_STATUS: HopStatus
}

export type DownloadEventName = keyof DownloadEventPayloads

// --- native side: shell records -------------------------------------------------------------

/** Answer of `app_autostart_read` and `app_autostart_set`. */
export interface AppAutostartState {
  on: boolean
  /** Why start at login cannot be switched on, or null. */
  refusal: string | null
}

/** Answer of `fetch_update` when a newer version is offered. */
export interface AppUpdateMetadata {
  version: string
  currentVersion: string
  /** The feed's release notes; "" when it has none. */
  notes: string
}

/** A message on the `onEvent` channel of `install_update`. */
export type AppUpdateDownloadEvent =
  | { event: 'Started'; data: { filesize: number } }
  | { event: 'Progress'; data: { percentage: number; transferred: number } }
  | { event: 'Finished' }

// --- native side: command arguments ---------------------------------------------------------
// Argument objects are type aliases so that they pass as plain JSON objects to the bridge.

export type DownloadVideosArgs = {
  downloadId: OutgoingDownloadId
  items: TauriDownloadItem[]
  totalFilesSize: number
  downloadPath: string
  /** The user's bearer token, for a HOP download only (left out otherwise). */
  hopSession?: string
}

export type DownloadVideoArgs = {
  item: TauriDownloadItem
  downloadPath: string
}

export type CancelDownloadArgs = {
  downloadId: OutgoingDownloadId
}

export type DownloadFileStatusArgs = {
  path: string
}

export type AppAutostartSetArgs = {
  on: boolean
}

// --- native side: the HTTP bridge -----------------------------------------------------------

/** A header as the HTTP bridge carries it. */
export type HeaderPair = [name: string, value: string]

/** `clientConfig` of "plugin:http|fetch". */
export interface HttpClientConfig {
  method: string
  url: string
  headers: HeaderPair[]
  /** The body's bytes; null for none. */
  data: number[] | null
}

/** Answer of "plugin:http|fetch_send". `rid` names the body to read. */
export interface HttpFetchAnswer {
  status: number
  statusText?: string
  url?: string
  headers?: HeaderPair[]
  rid: number
}

// --- the service: common shapes -------------------------------------------------------------

/** The page of a list answer. */
export interface Pagination {
  from: number
  to: number
  total: number
  current_page: number
  total_pages: number
  /** Null on the first page. */
  previous_page: number | null
  /** Null on the last page. */
  next_page: number | null
}

/** A list answer: one page of records. */
export interface ListAnswer<T> {
  data: T[]
  pagination: Pagination
}

/** The common answer of an action: whether it was done, and a text for the user. */
export interface StatusAnswer {
  status: boolean
  message?: string
}

/** An answer that carries one value under `data`. */
export interface DataAnswer<T> {
  data: T
}

/** An id and a title, as the category, movie category and studio lists give them. */
export interface TitledRecord {
  id: number
  title: string
}

// --- the service: account -------------------------------------------------------------------

/** Answer of "/api/account/sing_by_pin". */
export interface SignInAnswer {
  jwt?: string
}

/** The payload of the access token (the front end never checks the signature). */
export interface AccessTokenPayload {
  /** The user id. */
  sub?: string | number
  roles?: string[]
}

export interface AccountUser {
  id?: number | string | null
}

/** The disk figures of the usage record, with the current user. */
export interface AccountDisk {
  user?: AccountUser | null
  /** Percent of the plan's space in use. */
  percent?: number | string | null
  /** Percent of the Trash space in use. */
  percent_archive?: number | string | null
}

/** The account record of "/account/usage" (account, disk and plan figures). */
export interface AccountUsage {
  disk?: AccountDisk | null
}

/** Answer of "/account/usage". `jwt` is a fresh token when the service sends one. */
export interface UsageAnswer {
  data?: AccountUsage | null
  jwt?: string
}

export interface Badge {
  notification_type: string
  /** The item the notification is about, when it is about one. */
  job_id?: number | string | null
}

/** Answer of "/account/badges". */
export interface BadgesAnswer {
  notifications: Badge[]
}

/** Answer of "/config". */
export interface ConfigAnswer {
  ws: string
}

/** One service-driven hint of "/account/feature_widgets"; other fields are the hint's own. */
export interface FeatureWidget {
  feature_key: string
  is_dismissed: boolean
  [field: string]: unknown
}

/** Body of the save ("PUT") of "/account/preferences/notifications": the names switched on. */
export interface NotificationPreferencesRequest {
  preferences: string[]
}

// --- the service: Plex and Hub ----------------------------------------------------------------

/** Answer of "/account/plex/info": the Plex invitation state, as the service words it. */
export interface PlexInfoAnswer {
  data: Record<string, unknown> | null
}

/** One Plex node order of "/api/plex/orders"; its fields are the Plex feature's own. */
export type PlexOrder = Record<string, unknown>

/** One S3 connection of "/hub/connections". */
export interface HubConnection {
  id: number
  [field: string]: unknown
}

/** Query of "/hub/connection/{id}/files". */
export interface HubConnectionFilesQuery {
  parent_id?: string | number | null
  q?: string | null
  /** 50; 200 when listing folders. */
  limit: number
  cursor?: string | null
}

/** One folder or file of a connection listing. */
export interface HubConnectionEntry {
  id: string | number
  [field: string]: unknown
}

/** Answer of "/hub/connection/{id}/files": one page, continued by `next_cursor`. */
export interface HubConnectionFilesAnswer {
  data: HubConnectionEntry[]
  total: number
  next_cursor: string | null
  has_more: boolean
}

/** Body of "/hub/jobs". */
export interface HubJobsRequest {
  include_completed: boolean
}

/** One Hub copy job (an item being copied to S3). */
export interface HubCopyJob {
  id: number
  [field: string]: unknown
}

/** One Hub chat conversation, as the pack chat statistics read it. */
export interface HubConversation {
  upscale_pack_id: number | null
  last_message_at: string | null
  messages_total: number
  /** The participants, or their count. */
  participants: unknown[] | number
  buyer: unknown
  seller: unknown
}

// --- the service: items (jobs) --------------------------------------------------------------

export type JobType = 'siterip' | 'seedbox' | 'movie' | 'upload'

export type JobStatusEnum =
  | 'initialized'
  | 'created'
  | 'started'
  | 'transferring'
  | 'transferred'
  | 'completed'
  | 'error_source_in_archive'
  | 'error_file_not_found'
  | 'error_movie_not_found'
  | 'error_directory_traversal'
  | 'error_transfer_failed'
  | 'removed'

export interface JobStatusChange {
  from_status: string | null
  to_status: string
  created_at: string
}

export interface JobConversionState {
  is_in_progress: boolean
  is_completed: boolean
}

export interface JobSource {
  id: number
  title: string
  slug: string
  show_link: boolean
  parent_category: TitledRecord | null
  tags: Array<{ title: string }>
}

/** An item record, as the list answer and the live updates deliver it. */
export interface JobItem {
  id: number
  title: string
  slug: string
  show_link: boolean
  /** One of the known types, or another word shown with underscores as blanks. */
  job_type: JobType | (string & {})
  created_at: string
  removed_at: string | null
  cover_250: string | null
  hls_vtt: string | null
  /** Free text. */
  status: string
  /** Empty or missing reads as the unknown status. */
  status_enum?: JobStatusEnum | '' | null
  status_timeline: JobStatusChange[]
  is_completed: boolean
  is_paused: boolean
  is_partial: boolean
  /** 0 to 100. */
  percent: number
  /** Seconds. */
  remaining_time: number | null
  is_source_maintenance: boolean
  source_site_disabled: boolean
  probably_undeliverable: boolean
  is_drive_fail: boolean
  files_count: number
  /** Bytes. */
  size: number
  /** In Trash. */
  is_in_archive: boolean
  is_upload: boolean
  is_moved_to_plex: boolean
  /** Null in a record that does not tell (a merge then keeps the Plex upload as it was). */
  is_upload_to_plex: boolean | null
  job_upload_to_plex: unknown
  job_plex_node_move: { status: string; plex_node_id: number } | null
  plex_node_removed_at: string | null
  source: JobSource | null
  job_convert_ai: JobConversionState | null
  job_convert_ai_pictures: JobConversionState | null
  job_convert_transcode: JobConversionState | null
  file_review: { liked_files: number; disliked_files: number; total_files: number } | null
  similar: Array<{ Source: unknown } | { Movie: unknown }>
}

/** Counts per status filter value. */
export interface JobStatusCounts {
  all: number
  created: number
  started: number
  transferring: number
  transferred: number
  completed: number
  removed: number
  error_unavailable: number
  error_transfer_failed: number
}

/** Answer of "/account/jobs", as read: missing counts read as zero counts. */
export interface JobsListAnswer extends ListAnswer<JobItem> {
  plex_transfer_status_counts: Record<string, number>
  plex_storage_transfer_status_counts: Record<string, number>
  job_status_counts: JobStatusCounts
}

export type JobsSort = 'date_added' | 'date_delivered' | 'date_removed' | 'size'

/** Body of "/account/jobs": the dashboard's page request (all fields every time). */
export interface JobsPageRequest {
  page: OutgoingInteger
  q: string
  /** Single-item mode; left out when none. */
  job_id?: OutgoingInteger
  favorites: boolean
  delivered: boolean
  archive: boolean
  ai: boolean
  category_ids: OutgoingInteger[] | null
  /** Left out when every type is wanted. */
  job_types?: string[]
  movie_category_ids: OutgoingInteger[] | null
  movie_studio_id: OutgoingInteger | null
  plex_node_id: OutgoingInteger | null
  not_moved_to_plex_node: boolean
  plex_transfer_status?: string
  job_status?: string
  sort: JobsSort
}

/** What the item service adds to its list and single-item bodies for an administrator. */
export interface FileReviewFlag {
  include_file_review?: true
}

/** Body of "/account/jobs/show". */
export interface JobShowRequest extends FileReviewFlag {
  id: OutgoingInteger
}

/** Answer of "/account/jobs/show". */
export type JobShowAnswer = DataAnswer<JobItem | null>

/** One delivered file of an item, as the file list shows it. */
export interface JobFile {
  id: number
  path: string
  display_filename: string | null
  filename: string
  filetype: string
  /** Bytes. */
  size: number
  /** Delivery percent, 0 to 100. */
  percent: number
  cover_100: string | null
  is_deleted: boolean
  quarantined_at: string | null
  quarantine_due_at: string | null
  can_restore_hidden: boolean
  can_rename: boolean
  checked: boolean
  selected: boolean
  /** Set when the file cannot be downloaded now ("server_offline" and others). */
  download_unavailable_reason?: string | null
  /** The file's transcode on the service, while one runs or after it ended. */
  conversion_state?: JobFileConversion | null
}

/** A delivered file's own conversion on the service. */
export interface JobFileConversion {
  /** The service's word for where it stands ("queued", "error", "completed", ...). */
  status: string
  /** Percent, while converting. */
  progress?: number | null
  is_in_progress?: boolean | null
  is_error?: boolean | null
}

/** Answer of "/account/jobs/files". */
export interface JobFilesAnswer extends ListAnswer<JobFile> {
  /** Files in the trash. */
  hidden_files_count: number
  /** Trash files not yet scheduled for removal. */
  hidden_quarantine_pending_count: number
  hidden_quarantine_next_at: string | null
}

/** Answer of the file actions that give the changed file back ("/files/select", "/files/delete"). */
export interface JobFileActionAnswer extends StatusAnswer {
  data?: JobFile
}

/** Answer of "/account/jobs/files/download": the file's direct address. */
export type FileLinkAnswer = DataAnswer<string>

/** Body of "/account/jobs/files/download": the item id, ":" and the file id. */
export interface FileLinkRequest {
  key: string
}

/** The options of the file list (body of "/account/jobs/files" with the item's `id`). */
export interface JobFilesFilter {
  page: OutgoingInteger
  per_page: OutgoingInteger
  q?: string | null
  mp4?: boolean | null
  error?: boolean | null
  unknown?: boolean | null
  deleted?: boolean | null
  duration?: string | number | null
  job_convert?: string | boolean | null
  job_convert_files?: string | boolean | null
  video_only?: boolean | null
  checked_only?: boolean | null
  checked_ids?: OutgoingInteger[] | null
  /** None for path order. */
  sort?: 'size' | null
}

export interface JobFilesRequest extends JobFilesFilter {
  id: OutgoingInteger
}

/** Body of "/account/jobs/files/select". */
export interface JobFileSelectRequest {
  job_id: OutgoingInteger
  file_id: OutgoingInteger
}

/** Body of "/account/jobs/files/select/all" and "/account/jobs/restart". */
export interface JobIdRequest {
  job_id: OutgoingInteger
}

/** Body of "/account/jobs/files/delete": `delete` false restores the file. */
export interface JobFileDeleteRequest extends JobFileSelectRequest {
  delete: boolean
}

/** Body of "/account/jobs/files/rename"; a null name restores the original one. */
export interface JobFileRenameRequest extends JobFileSelectRequest {
  name: string | null
}

/** Body of the item calls that take the item's `id` alone. */
export interface ItemIdRequest {
  id: OutgoingInteger
}

/** Body of "/account/jobs/unzip". */
export interface JobFileUnzipRequest extends ItemIdRequest {
  job_file_id: OutgoingInteger
}

/** Answer of "/account/jobs/files/select/all": the item as it is now. */
export interface JobSelectAllAnswer extends StatusAnswer {
  data: JobItem | null
}

/** An answer that may carry a text for the user ("/archive", "/restore", "/restart"). */
export interface MessageAnswer {
  message?: string
}

/** Body of "/account/jobs/restore/batch". */
export interface RestoreBatchRequest {
  ids: OutgoingInteger[]
}

export interface RestoreBatchResult {
  id: number
  status: boolean
  message?: string
}

/** Answer of "/account/jobs/restore/batch". */
export interface RestoreBatchAnswer extends StatusAnswer {
  results: RestoreBatchResult[]
}

/** Body of "/account/jobs/hub/copy-job-to-s3". */
export interface CopyJobToS3Request {
  id: OutgoingInteger
  destination_bucket_id: OutgoingInteger
  destination_folder_id: OutgoingInteger | string | null
  pause: boolean
}

/** Body of "/account/jobs/upload_landing". */
export interface UploadLandingRequest {
  limit: number
}

/** One arriving upload; its fields are the upload feature's own. */
export type UploadLanding = Record<string, unknown>

/** Answer of "/account/jobs/upload_landing". */
export interface UploadLandingAnswer {
  data: UploadLanding[]
}

/** Body of "/account/jobs/upload_landing/retry". */
export interface UploadLandingRetryRequest {
  job_file_id: OutgoingInteger
}

// --- the service: download links and HOP ----------------------------------------------------

/** One file of a links answer. */
export interface DownloadLinkFile {
  /** The job file id; for a render the render id negated, for an AI upscale the upscale id. */
  id: number
  /** Folder below the item's download folder, possibly empty. */
  path: string
  filename: string
  /** Bytes. */
  size: number
  /** A direct address (absolute, or a path under the API origin), or "hop:" and the token. */
  url: string
}

/** Answer of "/api/jobs/links" and "/api/jobs/hop/start". */
export interface DownloadLinksAnswer {
  data: DownloadLinkFile[]
  /** Bytes: the sum the native side reports as the job's size. */
  total_files_size: number
}

/** Body of "/api/jobs/links". */
export interface DownloadLinksRequest {
  id: OutgoingInteger
  filter?: { size_gt: number }
  prefer_s3?: true
}

/** Body of "/api/jobs/hop/start"; `file_id` is left out for a whole item. */
export interface HopStartRequest {
  id: OutgoingInteger
  file_id?: OutgoingInteger
}

/** Answer of "/api/jobs/hop/available". */
export interface HopAvailabilityAnswer {
  available: boolean
}

// --- the service: upscale packs -------------------------------------------------------------

export type UpscalePackType = 'Star pack' | 'Movie or Movie Scene' | 'SiteRip scene' | 'Other pack'

/** A pack record of "/account/ai/pack/latest". */
export interface UpscalePack {
  id: number
  title: string
  slug: string
  created_at: string
  username: string
  /** The pack's creator; null when the answer does not name one. */
  user_id: number | null
  latest_file_added_at: string | null
  cover_250: string | null
  is_adult: boolean
  is_subscribed: boolean
  is_in_archive: boolean
  /** "removed" for a removed pack. */
  status: string
  type: UpscalePackType | (string & {})
  files_count: number
  my_files_count: number
  found_videos_count: number
  in_progress_files_count: number
  in_progress_files_total_count: number
  compare_clips: unknown[]
  chat_messages_total: number
  chat_participants_total: number
  allow_files_bypass_enhance_service: boolean
}

/** Answer of "/account/ai/pack/latest". Missing totals read as 0. */
export interface UpscalePacksAnswer extends ListAnswer<UpscalePack> {
  created_total?: number
  owned_total?: number
  archive_total?: number
  wishlist_total?: number
}

/** One upscale of a pack's file list. */
export interface UpscalePackFile {
  id: number
  title: string
  /** Bytes; absent or null when not known. */
  size?: number | null
  mp4_url: string | null
  is_current_user_owner: boolean
  is_current_user_bought: boolean
  is_drive_fail: boolean
  download_unavailable_reason: string | null
}

/** Answer of "/account/ai/pack/files". */
export interface UpscalePackFilesAnswer extends ListAnswer<UpscalePackFile> {
  in_progress_files: unknown
  wishlist_video_ids: number[]
}

/** Answer of "/account/ai/pack/subscribe" and "/account/ai/pack/unsubscribe". */
export interface PackSubscriptionAnswer {
  is_subscribed: boolean
  show_email_preferences_overlay: boolean
  email_subscribed_content_enabled: boolean
}

/** Answer of "/account/ai/pack/file/wishlist". */
export interface PackWishlistAnswer {
  is_in_wishlist: boolean
  wishlist_total: number
}

export type UpscalePackSort = 'title' | 'size' | 'files'

/** The filter of the pack list; null fields are sent as null (no restriction). */
export interface UpscalePackFilter {
  q: string | null
  page: OutgoingInteger | null
  page_size: number
  archive: boolean | null
  wishlist: boolean | null
  owned: boolean | null
  pack_id: OutgoingInteger | null
  my: boolean | null
  created_by_me: boolean | null
  allow_files_bypass_enhance_service: null
  /** Null for the packs with the newest files first. */
  sort: UpscalePackSort | null
}

/** Body of "/account/ai/pack/latest". */
export interface UpscalePacksRequest extends UpscalePackFilter {
  page: OutgoingInteger
}

/** Body of "/account/ai/pack/files". */
export interface UpscalePackFilesRequest {
  pack_id: OutgoingInteger
  page: OutgoingInteger
  sort: string | null
  /** Null when empty. */
  q: string | null
  my: true | null
  wishlist: true | null
}

/** Body of the pack calls that take the pack alone. */
export interface PackIdRequest {
  pack_id: OutgoingInteger
}

/** Body of "/account/ai/pack/file/wishlist". */
export interface PackWishlistRequest {
  video_id: OutgoingInteger
}

/** Body of the comparison calls: the AI-enhanced file, with the chosen frames when saving. */
export interface CompareFramesRequest {
  job_convert_file_id: OutgoingInteger
  /** The pack's comparison calls name the pack too. */
  pack_id?: OutgoingInteger
  frames?: number[]
}

/** The comparison's state as the service reports it; its fields are the service's own. */
export type CompareFramesAnswer = Record<string, unknown>

// --- local storage --------------------------------------------------------------------------

/** The sign-in record under `user`. The website's own login adds `apiToken`. */
export interface StoredUser {
  accessToken: string
  apiToken?: string
}

/** One persisted download, in the array under `tauri_download_queue_jobs_v1`. */
export interface QueueEntry {
  /** The download key. */
  jobId: string
  title: string
  /** The folder passed as `downloadPath`. */
  downloadRoot: string
  /** ISO 8601 time of writing. */
  queuedAt: string
  /** The user id, present only for a HOP download. */
  hopUserId?: string
}

/** One file known to be saved. */
export interface SavedFileEntry {
  id: string
  path: string
  filename: string
  /** Bytes. */
  size: number
  /** ISO 8601 time of recording. */
  completedAt: string
}

/**
 * The object under `tauri_download_completed_files_v1`: per item folder, "::" and job id,
 * the saved files by file id text.
 */
export type SavedFilesRecord = Record<string, Record<string, SavedFileEntry>>

/** What each local-storage key holds, once parsed (the plain-text keys as text). */
export interface StoredRecords {
  user: StoredUser
  tauri_download_directory: string
  tauri_download_directory_localhost: string
  tauri_dismissed_release: string
  tauri_download_queue_jobs_v1: QueueEntry[]
  tauri_download_completed_files_v1: SavedFilesRecord
}

// --- the service: downloadable versions of a file -------------------------------------------

/** Media facts of a video, as the service's probe reports them. */
export interface MediaFacts {
  width?: number | null
  height?: number | null
  /** The video codec's name, for example "h264". */
  video_codec?: string | null
  /** Bits per second. */
  bit_rate?: number | null
  /** Seconds. */
  duration?: number | null
  /** Frames per second, as a number or as the probe's fraction ("30000/1001"). */
  frame_rate?: number | string | null
  /** The probe's one-line description, shown when the size is not known. */
  summary?: string | null
}

/** Quality of a render measured against its source. */
export interface QualityScores {
  vmaf: number | null
  ssim: number | null
  psnr: number | null
}

/** How a render was made from its source: AI enhancement or a transcode. */
export interface ConversionMetadata {
  type: 'ai' | 'transcode' | (string & {})
  /** "completed" once the render can be fetched. */
  status: string
  container?: 'Mp4' | 'Mkv' | 'Copy' | (string & {}) | null
  encoder?: 'H264' | 'H265' | 'Av1' | 'Copy' | (string & {}) | null
  quality?: 'Low' | 'Normal' | 'Default' | 'High' | 'VeryHigh' | (string & {}) | null
  /** The label of the AI pipeline. */
  pipeline_label?: string | null
  /** A transcode made from the AI Enhanced version rather than the original. */
  from_ai?: boolean | null
  scores?: QualityScores | null
}

/** A downloadable version: a delivered file, or an AI version or transcode of it. */
export interface FileVersionRecord {
  id: number
  title?: string | null
  filename?: string | null
  path?: string | null
  /** Bytes. */
  size?: number | null
  mp4_url?: string | null
  hls_url?: string | null
  created_at?: string | null
  updated_at?: string | null
  media?: MediaFacts | null
  /** Absent on the original file. */
  conversion?: ConversionMetadata | null
  download_unavailable_reason?: string | null
}

/** The versions a delivered file carries besides itself, as the file list answers them. */
export interface FileVersionSources {
  /** Media facts of the file itself. */
  media?: MediaFacts | null
  /** Its AI-enhanced versions. */
  ai_versions?: FileVersionRecord[] | null
  /** Its transcodes. */
  transcodes?: FileVersionRecord[] | null
}

/** A command sent over the live-update socket: a subscription name or a keyed object. */
export type WsCommand = string | Record<string, unknown>

/** One message written to the live-update socket; `jwt` is null for public subscriptions. */
export interface WsOutgoingMessage {
  command: WsCommand
  jwt: string | null
}

/** What the socket is given to write: a message, or a bare text such as "ping". */
export type WsOutgoing = WsOutgoingMessage | string

/** An incoming live-update message; `command` holds exactly one known key. */
export interface WsIncomingMessage {
  command: Record<string, unknown>
}

/** Payload of "ws:plex-upload": a Plex upload's or node move's progress. */
export interface PlexUploadProgress {
  kind: string
  job_id: number
  status: string
  percent: number
  moved: boolean
}
