// The dashboard's item service under "/account/jobs": one function per call, each answering
// the read form of its answer. Errors of the API client reach the caller unchanged.
import api from './apiClient.ts'
import { authHeader } from './authHeader.ts'
import { useUserStore } from '../stores/user.ts'
import { readMessageAnswer, readStatusAnswer } from './answerFields.ts'
import {
  readFileLinkAnswer,
  readJobFileActionAnswer,
  readJobFilesAnswer,
  readJobSelectAllAnswer,
  readJobShowAnswer,
  readJobsListAnswer,
  readRestoreBatchAnswer,
  readTitledList,
  readUploadLandingAnswer,
} from './jobAnswers.ts'
import type {
  CopyJobToS3Request,
  FileLinkAnswer,
  FileLinkRequest,
  FileReviewFlag,
  ItemIdRequest,
  JobFileActionAnswer,
  JobFileDeleteRequest,
  JobFileRenameRequest,
  JobFileSelectRequest,
  JobFileUnzipRequest,
  JobFilesAnswer,
  JobFilesFilter,
  JobFilesRequest,
  JobIdRequest,
  JobItem,
  JobSelectAllAnswer,
  JobShowRequest,
  JobsListAnswer,
  JobsPageRequest,
  MessageAnswer,
  OutgoingInteger,
  RestoreBatchAnswer,
  RestoreBatchRequest,
  StatusAnswer,
  TitledRecord,
  UploadLandingAnswer,
  UploadLandingRequest,
  UploadLandingRetryRequest,
} from '../types/records.ts'

const PREFIX = '/account/jobs'

/** What the calls need of an item or a file: its id. */
export interface HasId {
  id: OutgoingInteger
}

async function post(path: string, body: object): Promise<unknown> {
  return (await api.post(PREFIX + path, body, { headers: authHeader() })).data
}

// The file-review figures are an administrator's; other users are not sent the flag at all.
function withFileReview<T extends object>(body: T): T & FileReviewFlag {
  return useUserStore().isAdmin ? { ...body, include_file_review: true } : body
}

// A performance mark when a page of the list has arrived (before it is read): the dashboard's
// paint is timed from it. Marks cost next to nothing; the buffer keeps the latest few.
export const JOBS_ANSWER_MARK = 'jobs-list-answer'
const KEPT_MARKS = 20

function markAnswer(): void {
  if (typeof performance === 'undefined' || typeof performance.mark !== 'function') return
  if (performance.getEntriesByName(JOBS_ANSWER_MARK).length >= KEPT_MARKS) performance.clearMarks(JOBS_ANSWER_MARK)
  performance.mark(JOBS_ANSWER_MARK)
}

export async function getJobs(request: JobsPageRequest): Promise<JobsListAnswer> {
  const body = await post('', withFileReview(request))
  markAnswer()
  return readJobsListAnswer(body)
}

export async function getJob(id: OutgoingInteger): Promise<JobItem | null> {
  const body: JobShowRequest = withFileReview({ id })
  return readJobShowAnswer(await post('/show', body))
}

export async function getCategories(): Promise<TitledRecord[]> {
  return readTitledList(await post('/categories', {}))
}

export async function getMovieCategories(): Promise<TitledRecord[]> {
  return readTitledList(await post('/movie_categories', {}))
}

export async function getMovieStudios(): Promise<TitledRecord[]> {
  return readTitledList(await post('/movie_studios', {}))
}

export async function getJobFiles(item: HasId, filter: JobFilesFilter): Promise<JobFilesAnswer> {
  const body: JobFilesRequest = { ...filter, id: item.id }
  return readJobFilesAnswer(await post('/files', body))
}

export async function selectJobFile(item: HasId, file: HasId): Promise<JobFileActionAnswer> {
  const body: JobFileSelectRequest = { job_id: item.id, file_id: file.id }
  return readJobFileActionAnswer(await post('/files/select', body))
}

export async function selectJobAllFiles(item: HasId): Promise<JobSelectAllAnswer> {
  const body: JobIdRequest = { job_id: item.id }
  return readJobSelectAllAnswer(await post('/files/select/all', body))
}

/** Moves the file to the item's trash (`deleted` true) or back out of it (false). */
export async function deleteJobFile(item: HasId, file: HasId, deleted: boolean): Promise<JobFileActionAnswer> {
  const body: JobFileDeleteRequest = { job_id: item.id, file_id: file.id, delete: deleted }
  return readJobFileActionAnswer(await post('/files/delete', body))
}

/** A null name gives the file its original name back. */
export async function renameJobFile(item: HasId, file: HasId, name: string | null): Promise<StatusAnswer> {
  const body: JobFileRenameRequest = { job_id: item.id, file_id: file.id, name }
  return readStatusAnswer(await post('/files/rename', body))
}

export async function getJobFileDownloadLink(item: HasId, file: HasId): Promise<FileLinkAnswer> {
  const body: FileLinkRequest = { key: String(item.id) + ':' + String(file.id) }
  return readFileLinkAnswer(await post('/files/download', body))
}

export async function unzipJobFile(item: HasId, file: HasId): Promise<StatusAnswer> {
  const body: JobFileUnzipRequest = { id: item.id, job_file_id: file.id }
  return readStatusAnswer(await post('/unzip', body))
}

export async function unzipJob(item: HasId): Promise<StatusAnswer> {
  const body: ItemIdRequest = { id: item.id }
  return readStatusAnswer(await post('/unzip/all', body))
}

export async function pdfJob(item: HasId): Promise<StatusAnswer> {
  const body: ItemIdRequest = { id: item.id }
  return readStatusAnswer(await post('/pdf/all', body))
}

/** Moves the item to Trash, or restores it from Trash when it is there already. */
export async function toggleJobArchive(item: HasId & { is_in_archive: boolean }): Promise<MessageAnswer> {
  const body: ItemIdRequest = { id: item.id }
  const response = item.is_in_archive
    ? await api.delete(PREFIX + '/archive', { data: body, headers: authHeader() })
    : await api.post(PREFIX + '/archive', body, { headers: authHeader() })
  return readMessageAnswer(response.data)
}

export async function restoreJob(item: HasId): Promise<MessageAnswer> {
  const body: ItemIdRequest = { id: item.id }
  return readMessageAnswer(await post('/restore', body))
}

export async function restoreJobs(ids: OutgoingInteger[]): Promise<RestoreBatchAnswer> {
  const body: RestoreBatchRequest = { ids }
  return readRestoreBatchAnswer(await post('/restore/batch', body))
}

export async function restartJob(item: HasId): Promise<MessageAnswer> {
  const body: JobIdRequest = { job_id: item.id }
  return readMessageAnswer(await post('/restart', body))
}

export async function copyJobToS3(
  item: HasId,
  bucketId: OutgoingInteger,
  folderId: CopyJobToS3Request['destination_folder_id'],
): Promise<StatusAnswer> {
  const body: CopyJobToS3Request = {
    id: item.id,
    destination_bucket_id: bucketId,
    destination_folder_id: folderId,
    pause: false,
  }
  return readStatusAnswer(await post('/hub/copy-job-to-s3', body))
}

export async function getUploadLanding(limit: number): Promise<UploadLandingAnswer> {
  const body: UploadLandingRequest = { limit }
  return readUploadLandingAnswer(await post('/upload_landing', body))
}

export async function retryUploadLanding(jobFileId: OutgoingInteger): Promise<StatusAnswer> {
  const body: UploadLandingRetryRequest = { job_file_id: jobFileId }
  return readStatusAnswer(await post('/upload_landing/retry', body))
}

export const jobService = {
  getJobs,
  getJob,
  getCategories,
  getMovieCategories,
  getMovieStudios,
  getJobFiles,
  selectJobFile,
  selectJobAllFiles,
  deleteJobFile,
  renameJobFile,
  getJobFileDownloadLink,
  unzipJobFile,
  unzipJob,
  pdfJob,
  toggleJobArchive,
  restoreJob,
  restoreJobs,
  restartJob,
  copyJobToS3,
  getUploadLanding,
  retryUploadLanding,
}
export default jobService
