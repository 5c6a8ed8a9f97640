import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { installTestHooks, testHooks } from './testHooks.ts'
import { detectLocalMode, localDevelopmentMode } from './localMode.ts'
import { LOCAL_DOWNLOAD_FOLDER_KEY } from './downloads/downloadFolder.ts'
import { deferred, installFakeBridge, installFakeService, makeToken, settle } from './test-support/fakeBridge.ts'
import type { FakeBridge } from './test-support/fakeBridge.ts'

const HOP_URL = 'hop:' + 'b'.repeat(43)

const item = {
  id: 105,
  title: 'Coastal survey footage',
  job_type: 'upload',
  files_count: 1,
  status_enum: 'completed',
  is_completed: true,
  is_in_archive: false,
  is_moved_to_plex: false,
}

// Lets the page's pending requests and bridge calls run until `test` holds.
async function settleUntil(test: () => boolean): Promise<void> {
  for (let round = 0; round < 500 && !test(); round += 1) await settle(1)
}

function serve(fake: FakeBridge, apiUrl: string): void {
  installFakeService(fake, {
    'POST /account/jobs/show': () => ({ body: { status: true, data: item } }),
    'POST /api/jobs/links': () => ({
      body: { data: [{ id: 1051, path: '', filename: 'survey.mov', size: 40, url: '/api/jobs/s3-download/105/1051' }], total_files_size: 40 },
    }),
    'POST /api/jobs/hop/available': () => ({ body: { available: true } }),
    'POST /api/jobs/hop/start': () => ({
      body: { data: [{ id: 1051, path: '', filename: 'survey.mov', size: 40, url: HOP_URL }], total_files_size: 40 },
    }),
  }, { apiUrl })
}

describe('test hooks', () => {
  let fake: FakeBridge
  let finish: ReturnType<typeof deferred<null>>
  beforeEach(() => {
    localStorage.clear()
    delete window.__kelvoranTest
    setActivePinia(createPinia())
    fake = installFakeBridge()
    finish = deferred<null>()
    fake.commands.download_file_status = () => ({ exists: false, size: 0 })
    fake.commands.download_videos = () => finish.promise
    fake.commands.cancel_download = () => true
    fake.commands['plugin:event|listen'] = () => null
    fake.commands['plugin:event|unlisten'] = () => null
  })
  afterEach(() => {
    localDevelopmentMode.value = false
  })

  it.each([
    ['https://127.0.0.1:47443', true],
    ['https://api.example.test', false],
  ])('with the API at %s installs the hooks: %s', async (apiUrl, installed) => {
    serve(fake, apiUrl)
    await detectLocalMode()
    expect(installTestHooks()).toBe(installed)
    expect(window.__kelvoranTest !== undefined).toBe(installed)
  })

  it.each([
    ['direct', 'https://127.0.0.1:47443/api/jobs/s3-download/105/1051', false],
    ['hop', HOP_URL, true],
  ] as const)('starts a whole item %s as the item control does', async (via, url, hop) => {
    serve(fake, 'https://127.0.0.1:47443')
    await detectLocalMode()
    const token = makeToken({ sub: '1001' })
    localStorage.setItem('user', JSON.stringify({ accessToken: token }))
    localStorage.setItem(LOCAL_DOWNLOAD_FOLDER_KEY, '/home/me/Downloads')

    const started = testHooks.startItemDownload(105, { via })
    await settleUntil(() => fake.callsOf('download_videos').length > 0)
    const [call] = fake.callsOf('download_videos')
    expect(call?.args).toMatchObject({
      downloadId: 105n,
      totalFilesSize: 40,
      downloadPath: '/home/me/Downloads/Coastal survey footage',
      items: [{ download_id: 105, job_file_id: 1051, path: '', filename: 'survey.mov', filesize: 40, url }],
    })
    expect(call?.args.hopSession).toBe(hop ? token : undefined)
    expect(testHooks.queuedEntries()).toMatchObject([
      { jobId: '105', downloadRoot: '/home/me/Downloads/Coastal survey footage', ...(hop ? { hopUserId: '1001' } : {}) },
    ])
    expect(testHooks.downloads().map((job) => job.id)).toEqual(['105'])

    finish.resolve(null)
    await started
    expect(testHooks.queuedEntries()).toEqual([])
    expect(testHooks.downloads()).toEqual([])
  })

  it('stops a running download by its key and keeps no queue entry', async () => {
    serve(fake, 'https://127.0.0.1:47443')
    await detectLocalMode()
    localStorage.setItem(LOCAL_DOWNLOAD_FOLDER_KEY, '/home/me/Downloads')
    fake.commands.download_videos = () => finish.promise
    fake.commands.cancel_download = () => {
      finish.reject(new Error('Download cancelled'))
      return true
    }
    const started = testHooks.startItemDownload(105)
    await settleUntil(() => fake.callsOf('download_videos').length > 0)
    expect(fake.callsOf('download_videos')).toHaveLength(1)
    await testHooks.stopDownload('105')
    await started
    expect(fake.callsOf('cancel_download')[0]?.args).toEqual({ downloadId: 105n })
    expect(testHooks.queuedEntries()).toEqual([])
    expect(testHooks.downloads()).toEqual([])
  })
})
