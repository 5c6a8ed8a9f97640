import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import jobService from './jobService.ts'
import { useUserStore } from '../stores/user.ts'
import { installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.ts'
import type { FakeBridge, ServiceAnswer } from '../test-support/fakeBridge.ts'
import type { JobsPageRequest } from '../types/records.ts'

const TOKEN = makeToken({ sub: '7', roles: [] })
const ADMIN_TOKEN = makeToken({ sub: '1', roles: ['ADMIN'] })
const ITEM = { id: 42, is_in_archive: false }
const FILE = { id: 9 }
const PAGE: JobsPageRequest = {
  page: 2n,
  q: '',
  favorites: false,
  delivered: false,
  archive: false,
  ai: false,
  category_ids: null,
  movie_category_ids: null,
  movie_studio_id: null,
  plex_node_id: null,
  not_moved_to_plex_node: false,
  sort: 'date_added',
}

let fake: FakeBridge
beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: TOKEN }))
  setActivePinia(createPinia())
  fake = installFakeBridge()
})

// Serves one route and answers the request it saw.
async function sent(route: string, call: () => Promise<unknown>, answer: ServiceAnswer = { body: {} }) {
  const seen = installFakeService(fake, { [route]: () => answer })
  await call()
  expect(seen).toHaveLength(1)
  return seen[0]!
}

describe('jobService calls', () => {
  it.each([
    ['getJobs', () => jobService.getJobs(PAGE), 'POST /account/jobs', { ...PAGE, page: 2 }],
    ['getJob', () => jobService.getJob(42n), 'POST /account/jobs/show', { id: 42 }],
    ['getCategories', () => jobService.getCategories(), 'POST /account/jobs/categories', {}],
    ['getMovieCategories', () => jobService.getMovieCategories(), 'POST /account/jobs/movie_categories', {}],
    ['getMovieStudios', () => jobService.getMovieStudios(), 'POST /account/jobs/movie_studios', {}],
    ['getJobFiles', () => jobService.getJobFiles(ITEM, { page: 1, per_page: 10, q: 'a', sort: 'size' }),
      'POST /account/jobs/files', { id: 42, page: 1, per_page: 10, q: 'a', sort: 'size' }],
    ['selectJobFile', () => jobService.selectJobFile(ITEM, FILE), 'POST /account/jobs/files/select', { job_id: 42, file_id: 9 }],
    ['selectJobAllFiles', () => jobService.selectJobAllFiles(ITEM), 'POST /account/jobs/files/select/all', { job_id: 42 }],
    ['deleteJobFile', () => jobService.deleteJobFile(ITEM, FILE, false), 'POST /account/jobs/files/delete',
      { job_id: 42, file_id: 9, delete: false }],
    ['renameJobFile', () => jobService.renameJobFile(ITEM, FILE, null), 'POST /account/jobs/files/rename',
      { job_id: 42, file_id: 9, name: null }],
    ['unzipJobFile', () => jobService.unzipJobFile(ITEM, FILE), 'POST /account/jobs/unzip', { id: 42, job_file_id: 9 }],
    ['unzipJob', () => jobService.unzipJob(ITEM), 'POST /account/jobs/unzip/all', { id: 42 }],
    ['pdfJob', () => jobService.pdfJob(ITEM), 'POST /account/jobs/pdf/all', { id: 42 }],
    ['toggleJobArchive to Trash', () => jobService.toggleJobArchive(ITEM), 'POST /account/jobs/archive', { id: 42 }],
    ['toggleJobArchive from Trash', () => jobService.toggleJobArchive({ id: 42, is_in_archive: true }),
      'DELETE /account/jobs/archive', { id: 42 }],
    ['restoreJob', () => jobService.restoreJob(ITEM), 'POST /account/jobs/restore', { id: 42 }],
    ['restoreJobs', () => jobService.restoreJobs([1, 2n]), 'POST /account/jobs/restore/batch', { ids: [1, 2] }],
    ['restartJob', () => jobService.restartJob(ITEM), 'POST /account/jobs/restart', { job_id: 42 }],
    ['copyJobToS3', () => jobService.copyJobToS3(ITEM, 5, 'f1'), 'POST /account/jobs/hub/copy-job-to-s3',
      { id: 42, destination_bucket_id: 5, destination_folder_id: 'f1', pause: false }],
    ['getUploadLanding', () => jobService.getUploadLanding(20), 'POST /account/jobs/upload_landing', { limit: 20 }],
    ['retryUploadLanding', () => jobService.retryUploadLanding(9), 'POST /account/jobs/upload_landing/retry', { job_file_id: 9 }],
    ['getJobFileDownloadLink', () => jobService.getJobFileDownloadLink(ITEM, FILE), 'POST /account/jobs/files/download',
      { key: '42:9' }],
  ])('%s', async (_, call, route, body) => {
    const request = await sent(route, call, { body: { data: 'https://files.example.test/a' } })
    expect(request.body).toEqual(body)
    expect(request.headers.Authorization).toBe('Bearer ' + TOKEN)
    expect(request.headers['Content-Type']).toBe('application/json')
  })
})

describe('include_file_review', () => {
  it.each([
    ['an administrator', ADMIN_TOKEN, true],
    ['another user', TOKEN, undefined],
  ])('for %s', async (_, jwt, flag) => {
    useUserStore().jwt = jwt
    const list = await sent('POST /account/jobs', () => jobService.getJobs(PAGE))
    const show = await sent('POST /account/jobs/show', () => jobService.getJob(1))
    const files = await sent('POST /account/jobs/files', () => jobService.getJobFiles(ITEM, { page: 1, per_page: 10 }))
    const review = flag ? { include_file_review: true } : {}
    expect(list.body).toEqual({ ...PAGE, page: 2, ...review })
    expect(show.body).toEqual({ id: 1, ...review })
    expect(files.body).not.toHaveProperty('include_file_review')
  })
})

describe('answers as read', () => {
  it('keeps the items of a list that can be keyed and mends their odd fields', async () => {
    installFakeService(fake, {
      'POST /account/jobs': () => ({
        body: {
          data: [
            { id: 1, title: 'One', status_timeline: [{ to_status: 'created', created_at: 't' }, 'bad'], source: { id: 'x' } },
            { title: 'no id' },
            null,
            { id: 2, title: 7, percent: '50', is_paused: 'yes', similar: null, is_upload_to_plex: null, extra: 'kept' },
          ],
          job_status_counts: { all: 3, created: 'many' },
        },
      }),
    })
    const answer = await jobService.getJobs(PAGE)
    expect(answer.data.map((item) => item.id)).toEqual([1, 2])
    const [first, second] = answer.data
    expect(first?.status_timeline).toEqual([{ from_status: null, to_status: 'created', created_at: 't' }])
    expect(first?.source).toBeNull()
    expect(second).toMatchObject({ title: '', percent: 0, is_paused: false, similar: [], is_upload_to_plex: null, extra: 'kept' })
    expect(answer.job_status_counts).toMatchObject({ all: 3, created: 0, removed: 0 })
    expect(answer.plex_transfer_status_counts).toEqual({})
    expect(answer.pagination).toMatchObject({ total: 2, current_page: 1, next_page: null })
  })

  it('keeps the files of a list that have an id', async () => {
    installFakeService(fake, {
      'POST /account/jobs/files': () => ({
        body: {
          data: [{ id: 3, filename: 'a.mp4', size: 10, download_unavailable_reason: 5 }, { id: '4' }, 'x'],
          pagination: { from: 1, to: 1, total: 1, current_page: 1, total_pages: 1, previous_page: null, next_page: null },
          hidden_files_count: '2',
        },
      }),
    })
    const answer = await jobService.getJobFiles(ITEM, { page: 1, per_page: 10 })
    expect(answer.data).toHaveLength(1)
    expect(answer.data[0]).toMatchObject({ id: 3, filename: 'a.mp4', size: 10, path: '', download_unavailable_reason: null })
    expect(answer.hidden_files_count).toBe(0)
    expect(answer.hidden_quarantine_next_at).toBeNull()
  })

  it.each([
    ['a text body', 'Internal error'],
    ['a list body', []],
  ])('reads %s as an empty list', async (_, body) => {
    installFakeService(fake, { 'POST /account/jobs': () => ({ body, headers: { 'content-type': 'text/plain' } }) })
    const answer = await jobService.getJobs(PAGE)
    expect(answer.data).toEqual([])
    expect(answer.job_status_counts.all).toBe(0)
  })

  it('keeps the batch results that name an item', async () => {
    installFakeService(fake, {
      'POST /account/jobs/restore/batch': () => ({
        body: { status: true, results: [{ id: 1, status: true }, { id: 2, status: false, message: 'Gone' }, { status: true }] },
      }),
    })
    expect(await jobService.restoreJobs([1, 2, 3])).toEqual({
      status: true,
      results: [{ id: 1, status: true }, { id: 2, status: false, message: 'Gone' }],
    })
  })

  it.each([
    ['no item', { data: null }, null],
    ['an item without id', { data: { title: 'x' } }, null],
  ])('reads a single item answer with %s as none', async (_, body, expected) => {
    installFakeService(fake, { 'POST /account/jobs/show': () => ({ body }) })
    expect(await jobService.getJob(1)).toBe(expected)
  })

  it.each([
    ['no address', {}],
    ['an empty address', { data: '' }],
    ['a number', { data: 5 }],
  ])('refuses a file link answer with %s', async (_, body) => {
    installFakeService(fake, { 'POST /account/jobs/files/download': () => ({ body }) })
    await expect(jobService.getJobFileDownloadLink(ITEM, FILE)).rejects.toThrow('The answer holds no file address.')
  })

  it('passes a service error to the caller with its message', async () => {
    installFakeService(fake, { 'POST /account/jobs/restore': () => ({ status: 422, body: { message: 'No room' } }) })
    await expect(jobService.restoreJob(ITEM)).rejects.toMatchObject({ response: { status: 422, data: { message: 'No room' } } })
  })
})
