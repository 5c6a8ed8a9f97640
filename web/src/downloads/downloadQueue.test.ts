import { afterEach, describe, expect, it, vi } from 'vitest'
import type { DownloadFileProgress, DownloadJobProgress, HopStatus, UpscalePackFile } from '../types/records.ts'
import { compileAhead } from '../test-support/compileAhead.ts'
import { deferred, flushMicrotasks } from '../test-support/fakeBridge.ts'
import type { CommandHandler, FakeBridge, ServiceRoute } from '../test-support/fakeBridge.ts'

const HOP_URL = 'hop:' + 'A'.repeat(43)
const QUEUE_KEY = 'tauri_download_queue_jobs_v1'

interface Setup {
  user?: string | null
  folder?: string | null
  commands?: Record<string, CommandHandler>
  routes?: Record<string, ServiceRoute>
}

// A fresh store (its once-per-load flags included) over a fake program and service.
async function freshQueue({ user = 'u1', folder = '/dl', commands = {}, routes = {} }: Setup = {}) {
  vi.resetModules()
  const queue = await import('./downloadQueue.ts')
  const support = await import('../test-support/fakeBridge.ts')
  const pinia = await import('pinia')
  pinia.setActivePinia(pinia.createPinia())
  localStorage.clear()
  if (user !== null) localStorage.setItem('user', JSON.stringify({ accessToken: support.makeToken({ sub: user }) }))
  if (folder !== null) localStorage.setItem('tauri_download_directory', folder)
  const fake = support.installFakeBridge({
    commands: { 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null },
  })
  const seen = support.installFakeService(fake, {
    'POST /api/jobs/hop/available': () => ({ body: { available: true } }),
    ...routes,
  })
  Object.assign(fake.commands, commands)
  return { queue, fake, seen }
}

compileAhead(() => Promise.all([import('./downloadQueue.ts'), import('../test-support/fakeBridge.ts'), import('pinia')]))

function fileProgress(download_id: DownloadFileProgress['download_id'], job_file_id: number, transferred: number, rate = 0, filesize = 1000): DownloadFileProgress {
  return { download_id, job_file_id, filesize, percentage: (transferred / filesize) * 100, transferred, transfer_rate: rate }
}

function jobProgress(download_id: DownloadJobProgress['download_id']): DownloadJobProgress {
  return { download_id, total_files_count: 1, downloaded_files_count: 0, percentage: 0, total_files_size: 1000 }
}

const directItems = [{ download_id: 7n, job_file_id: 1, path: '', filename: 'a.mkv', filesize: 1000, url: 'https://s.test/a' }]
const request = { items: directItems, totalFilesSize: 1000, downloadPath: '/dl' }

function queued(): unknown {
  return JSON.parse(localStorage.getItem(QUEUE_KEY) ?? '[]')
}

const cancels = (fake: FakeBridge) => fake.callsOf('cancel_download').length

afterEach(() => vi.useRealTimers())

describe('ensureDownloadListeners', () => {
  it('subscribes once and hands payloads of the right shape to the handlers', async () => {
    const { queue, fake } = await freshQueue()
    await Promise.all([queue.ensureDownloadListeners(), queue.ensureDownloadListeners()])
    expect(fake.callsOf('plugin:event|listen')).toHaveLength(4)
    const handler = vi.fn()
    queue.downloadEventHandlers.DOWNLOAD_JOB_FINISHED = handler
    const finished = jobProgress({ job_id: 5, file_id: 12 })
    fake.emit('DOWNLOAD_JOB_FINISHED', finished)
    fake.emit('DOWNLOAD_JOB_FINISHED', { download_id: 5 })
    fake.emit('DOWNLOAD_JOB_FINISHED', { ...finished, download_id: '5' })
    expect(handler.mock.calls).toEqual([[finished]])
  })

  it('tries again after a failed subscription', async () => {
    let refuse = true
    const { queue, fake } = await freshQueue({
      commands: {
        'plugin:event|listen': ({ event }) =>
          refuse && event === 'DOWNLOAD_JOB_FINISHED' ? Promise.reject(new Error('denied')) : null,
      },
    })
    await expect(queue.ensureDownloadListeners()).rejects.toThrow('denied')
    expect(fake.listeners.size).toBe(0)
    refuse = false
    await queue.ensureDownloadListeners()
    expect(fake.listeners.size).toBe(4)
  })

  it('removes a record on the job finished event only when no run owns it', async () => {
    const { queue, fake } = await freshQueue()
    await queue.ensureDownloadListeners()
    const run = queue.beginDownloadRun('7', 'Item')
    fake.emit('DOWNLOAD_JOB_FINISHED', jobProgress(7))
    expect(queue.hasDownload('7')).toBe(true)
    queue.state.jobs['8'] = { ...queue.state.jobs['7']!, id: '8' }
    fake.emit('DOWNLOAD_JOB_FINISHED', jobProgress(8))
    expect(queue.hasDownload('8')).toBe(false)
    queue.finishDownloadRun('7', run ?? undefined)
    expect(queue.downloadsBusy.value).toBe(false)
  })
})

describe('downloadsBusy', () => {
  it('holds while queue work runs or a record exists', async () => {
    const { queue } = await freshQueue()
    const done = deferred<void>()
    const work = queue.trackDownloadWork(() => done.promise)
    expect(queue.downloadsBusy.value).toBe(true)
    done.resolve()
    await work
    expect(queue.downloadsBusy.value).toBe(false)
    queue.beginDownloadRun('7')
    expect(queue.downloadsBusy.value).toBe(true)
  })

  it('is followed by views built on hasDownload as a download starts and ends', async () => {
    const { queue } = await freshQueue()
    const { computed } = await import('vue')
    const shown = computed(() => queue.hasDownload('7'))
    expect(shown.value).toBe(false)
    const run = queue.beginDownloadRun('7')
    expect(shown.value).toBe(true)
    queue.finishDownloadRun('7', run ?? undefined)
    expect(shown.value).toBe(false)
  })
})

describe('runs', () => {
  it('starts one download when pressed twice', async () => {
    const native = deferred<null>()
    const { queue, fake } = await freshQueue({ commands: { download_videos: () => native.promise } })
    const upscale: UpscalePackFile = {
      id: 7, title: 'My clip.mp4', size: 1000, mp4_url: '/files/7.mp4', is_current_user_owner: true,
      is_current_user_bought: false, is_drive_fail: false, download_unavailable_reason: null,
    }
    const first = queue.startUpscaleDownload(upscale)
    await expect(queue.startUpscaleDownload(upscale)).resolves.toBe(false)
    await flushMicrotasks()
    native.resolve(null)
    await expect(first).resolves.toBe(true)
    const calls = fake.callsOf('download_videos')
    expect(calls).toHaveLength(1)
    expect(calls[0]?.args).toEqual({
      downloadId: -7n,
      items: [{ download_id: -7n, job_file_id: 7n, path: '', filename: 'Upscale 7 - My clip.mp4', filesize: 1000, url: 'https://api.example.test/files/7.mp4' }],
      totalFilesSize: 1000,
      downloadPath: '/dl',
    })
    expect(queue.hasDownload('-7')).toBe(false)
  })

  it('sends no cancel for a stop while the links load', async () => {
    const links = deferred<{ body: unknown }>()
    const { queue, fake } = await freshQueue({ routes: { 'POST /api/jobs/hop/start': () => links.promise } })
    const start = queue.startFileHop(7, 12, 'a.mkv', 'u1')
    await flushMicrotasks()
    await queue.stopDownload('file-7-12')
    expect(queue.hasDownload('file-7-12')).toBe(false)
    links.resolve({ body: { data: [{ id: 12, path: '', filename: 'a.mkv', size: 10, url: HOP_URL }], total_files_size: 10 } })
    await expect(start).resolves.toBe(false)
    expect(fake.callsOf('download_videos')).toHaveLength(0)
    expect(cancels(fake)).toBe(0)
    expect(queued()).toEqual([])
  })

  it.each([
    ['progress before the stop: the second cancel follows the first', true],
    ['no progress yet: the first progress sends the second cancel', false],
  ])('stop before the native side registered the download, %s', async (_, progressFirst) => {
    const native = deferred<null>()
    // The first cancel finds nothing registered yet; by the second the download is registered.
    let cancelCalls = 0
    const { queue, fake } = await freshQueue({
      commands: {
        download_videos: () => native.promise,
        cancel_download: () => {
          cancelCalls += 1
          if (cancelCalls > 1) native.reject('Download cancelled')
          return cancelCalls > 1
        },
      },
    })
    const run = queue.beginDownloadRun('7', 'Item')!
    queue.setDownloadFiles('7', [{ id: 1, filename: 'a.mkv', size: 1000 }])
    const download = queue.runNativeDownload(run, request)
    await flushMicrotasks()
    expect(fake.callsOf('download_videos')).toHaveLength(1)
    if (progressFirst) fake.emit('DOWNLOAD_JOB_PROGRESS_7', jobProgress(7))
    const stop = queue.stopDownload('7')
    expect(queue.isDownloadStopping('7')).toBe(true)
    await flushMicrotasks()
    if (!progressFirst) {
      expect(cancels(fake)).toBe(1)
      fake.emit('DOWNLOAD_JOB_PROGRESS_7', jobProgress(7))
    }
    await stop
    await expect(download).resolves.toBe(false)
    expect(cancels(fake)).toBe(2)
    expect(fake.callsOf('cancel_download')[0]?.args).toEqual({ downloadId: 7n })
    expect(queue.hasDownload('7')).toBe(false)
  })

  it('keeps the record when a cancel fails, and cancels a record without a run once', async () => {
    const { queue, fake } = await freshQueue({ commands: { cancel_download: () => Promise.reject('refused') } })
    queue.state.jobs['file-7-12'] = { id: 'file-7-12', title: '', startedAt: 0, stopping: false, viaHop: true, files: {} }
    await expect(queue.stopDownload('file-7-12')).rejects.toBe('refused')
    expect(queue.hasDownload('file-7-12')).toBe(true)
    expect(queue.isDownloadStopping('file-7-12')).toBe(false)
    expect(fake.callsOf('cancel_download')[0]?.args).toEqual({ downloadId: { job_id: 7n, file_id: 12n } })
  })

  it.each([
    ['a direct address', 'u1', [{ ...directItems[0]!, url: 'https://s.test/a' }]],
    ['no items', 'u1', []],
    ['another user', 'u2', [{ ...directItems[0]!, url: HOP_URL }]],
  ])('refuses a HOP download with %s', async (_, hopUser, items) => {
    const { queue, fake } = await freshQueue({ commands: { download_videos: () => null } })
    const run = queue.beginDownloadRun('7')!
    await expect(queue.runNativeDownload(run, { ...request, items }, hopUser)).rejects.toThrow('HOP download unavailable')
    expect(fake.callsOf('download_videos')).toHaveLength(0)
  })
})

describe('single HOP files', () => {
  const answer = (file: Record<string, unknown>, total = 10) => () => ({
    body: { data: [{ id: 12, path: '', filename: 'a.mkv', size: 10, url: HOP_URL, ...file }], total_files_size: total },
  })

  it('persists the file while it runs and removes it after success', async () => {
    const native = deferred<null>()
    const { queue, fake, seen } = await freshQueue({
      commands: { download_videos: () => native.promise },
      routes: { 'POST /api/jobs/hop/start': answer({}) },
    })
    const start = queue.startFileHop(7n, 12n, 'a.mkv', 'u1')
    await flushMicrotasks(200)
    expect(seen.find((r) => r.path === '/api/jobs/hop/start')?.body).toEqual({ id: 7, file_id: 12 })
    expect(queued()).toMatchObject([{ jobId: 'file-7-12', title: 'File 12', downloadRoot: '/dl', hopUserId: 'u1' }])
    const args = fake.callsOf('download_videos')[0]?.args
    expect(args).toMatchObject({ downloadId: { job_id: 7n, file_id: 12n }, totalFilesSize: 10, downloadPath: '/dl' })
    expect(typeof args?.hopSession).toBe('string')
    expect(queue.state.jobs['file-7-12']?.viaHop).toBe(true)
    native.resolve(null)
    await expect(start).resolves.toBe(true)
    expect(queued()).toEqual([])
  })

  it.each([
    ['another id', { id: 13 }, 10],
    ['a size other than the total', {}, 11],
    ['a direct address', { url: 'https://s.test/a' }, 10],
  ])('rejects an answer with %s', async (_, file, total) => {
    const { queue, fake } = await freshQueue({ routes: { 'POST /api/jobs/hop/start': answer(file, total) } })
    await expect(queue.startFileHop(7, 12, 'a.mkv', 'u1')).rejects.toThrow('Unexpected HOP file')
    expect(fake.callsOf('download_videos')).toHaveLength(0)
    expect(queue.hasDownload('file-7-12')).toBe(false)
  })

  it('asks for a render by its negated id and wants it without a folder', async () => {
    const { queue } = await freshQueue({ routes: { 'POST /api/jobs/hop/start': answer({ id: -4, path: 'Show' }) } })
    await expect(queue.startFileHop(7, -4, 'a.mkv', 'u1')).rejects.toThrow('Unexpected HOP file')
  })
})

describe('upscale file names', () => {
  it.each([
    ['My clip.mp4', 'Upscale 7 - My clip.mp4'],
    ['!!!', 'Upscale 7 - _.mp4'],
    ['a/b\\c:d', 'Upscale 7 - a_b_c_d.mp4'],
    ['.MP4', 'Upscale 7.mp4'],
    ['x'.repeat(60), 'Upscale 7 - ' + 'x'.repeat(50) + '.mp4'],
  ])('%s → %s', async (title, name) => {
    const { queue } = await freshQueue()
    expect(queue.upscaleFileName({ id: 7, title })).toBe(name)
  })

  it('refuses a link that is not http or https', async () => {
    const { queue } = await freshQueue()
    const upscale: UpscalePackFile = {
      id: 7, title: 'c', size: 1, mp4_url: 'file:///etc/passwd', is_current_user_owner: false,
      is_current_user_bought: true, is_drive_fail: false, download_unavailable_reason: null,
    }
    await expect(queue.startUpscaleDownload(upscale)).rejects.toThrow('Invalid file link')
    await expect(queue.startUpscaleDownload({ ...upscale, is_current_user_bought: false })).resolves.toBe(false)
  })
})

describe('persisted queue', () => {
  it('reads unparsable or non-array storage as empty', async () => {
    const { queue } = await freshQueue()
    for (const text of ['{oops', '{"jobId":"7"}']) {
      localStorage.setItem(QUEUE_KEY, text)
      expect(queue.readQueue()).toEqual([])
    }
    queue.persistQueueEntry('7', 'Item', '/dl')
    expect(queue.isHopQueueEntry('7')).toBe(false)
    queue.persistQueueEntry('7', 'Item', '/dl', 'u1')
    expect(queue.readQueue()).toHaveLength(1)
    expect(queue.isHopQueueEntry('7')).toBe(true)
    queue.removeQueueEntry('7', 'u2')
    expect(queue.readQueue()).toHaveLength(1)
    queue.removeQueueEntry('7', 'u1')
    expect(queue.readQueue()).toEqual([])
  })

  it('reruns each entry once per load, one after the other, keeping failed ones', async () => {
    const natives = [deferred<null>(), deferred<null>()]
    const links = (id: number) => ({ body: { data: [{ id, path: 'S', filename: id + '.mkv', size: 5, url: '/f/' + id }], total_files_size: 5 } })
    const { queue, fake } = await freshQueue({
      commands: { download_videos: () => natives[fake.callsOf('download_videos').length - 1]!.promise },
      routes: { 'POST /api/jobs/links': (body) => links(Number((body as { id: number }).id)) },
    })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem(QUEUE_KEY, JSON.stringify([
      { jobId: '7', title: 'Seven', downloadRoot: '/dl/Seven', queuedAt: '2024-01-01T00:00:00.000Z' },
      { jobId: 'file-9-3', title: 'File 3', downloadRoot: '/dl', queuedAt: '2024-01-01T00:00:00.000Z', hopUserId: 'u2' },
      { jobId: '8', title: 'Eight', downloadRoot: '/dl', queuedAt: '2024-01-01T00:00:00.000Z' },
    ]))
    const resume = queue.resumeQueuedDownloads()
    await flushMicrotasks(200)
    expect(queue.downloadsBusy.value).toBe(true)
    expect(fake.callsOf('download_videos')).toHaveLength(1)
    expect(fake.callsOf('download_videos')[0]?.args).toMatchObject({
      downloadId: 7n,
      items: [{ download_id: 7n, job_file_id: 7, path: 'S', filename: '7.mkv', filesize: 5, url: 'https://api.example.test/f/7' }],
      downloadPath: '/dl/Seven',
    })
    natives[0]!.reject('Network failure')
    await flushMicrotasks(200)
    expect(fake.callsOf('download_videos')).toHaveLength(2)
    natives[1]!.resolve(null)
    await resume
    await queue.resumeQueuedDownloads()
    expect(fake.callsOf('download_videos')).toHaveLength(2)
    expect(fake.callsOf('plugin:http|fetch').length).toBe(2)
    expect(queue.readQueue().map((entry) => entry.jobId)).toEqual(['7', 'file-9-3'])
    expect(error).toHaveBeenCalledWith('[tauri-download-queue] failed to rerun persisted download job', '7', 'Network failure')
    expect(queue.downloadsBusy.value).toBe(false)
  })
})

describe('progress events', () => {
  async function running(viaHop = false) {
    const setup = await freshQueue()
    await setup.queue.ensureDownloadListeners()
    setup.queue.beginDownloadRun('7', 'Item')
    setup.queue.setDownloadFiles('7', [{ id: 1, filename: 'a.mkv', size: 1000 }, { id: 2, filename: 'b.mkv', size: 1000 }])
    setup.queue.state.jobs['7']!.viaHop = viaHop
    return setup
  }

  it('refreshes displayed bytes once a second per file and rates every five seconds', async () => {
    vi.useFakeTimers()
    vi.setSystemTime(100_000)
    const { queue, fake } = await running()
    const file = (id: string) => queue.state.jobs['7']!.files[id]!
    const mib = 1024 * 1024
    fake.emit('DOWNLOAD_JOB_FILE_PROGRESS', fileProgress(7, 1, 100, 1))
    expect([file('1').transferredBytes, file('1').transferRateBytes, file('1').status]).toEqual([100, mib, 'active'])
    vi.setSystemTime(100_400)
    fake.emit('DOWNLOAD_JOB_FILE_PROGRESS', fileProgress(7, 2, 50, 3))
    // First bytes of a queued file show at once; its rate waits for the next refresh.
    expect([file('2').transferredBytes, file('2').transferRateBytes]).toEqual([50, 0])
    vi.setSystemTime(100_900)
    fake.emit('DOWNLOAD_JOB_FILE_PROGRESS', fileProgress(7, 1, 200, 2))
    expect([file('1').transferredBytes, file('1').pendingTransferredBytes]).toEqual([100, 200])
    vi.setSystemTime(101_000)
    fake.emit('DOWNLOAD_JOB_FILE_PROGRESS', fileProgress(7, 1, 300, 2))
    expect([file('1').transferredBytes, file('1').transferRateBytes]).toEqual([300, mib])
    vi.setSystemTime(105_000)
    fake.emit('DOWNLOAD_JOB_FILE_PROGRESS', fileProgress(7, 1, 400, 2))
    expect([file('1').transferRateBytes, file('2').transferRateBytes]).toEqual([2 * mib, 3 * mib])
    expect(queue.downloadTotals.value).toEqual({ queuedFilesCount: 0, activeFilesCount: 2, totalSpeedBytes: 5 * mib })
    fake.emit('DOWNLOAD_JOB_FILE_FINISHED', fileProgress(7, 2, 1000, 0))
    expect(queue.downloadJobs.value[0]).toMatchObject({ completedFilesCount: 1, transferredBytes: 1400, totalBytes: 2000, percent: 70 })
  })

  it.each([
    ['a completed file', (q: Awaited<ReturnType<typeof running>>['queue']) => { q.state.jobs['7']!.files['1']!.status = 'completed' }, true],
    ['a failed file', (q: Awaited<ReturnType<typeof running>>['queue']) => { q.state.jobs['7']!.files['1']!.status = 'failed' }, true],
    ['a stopping record', (q: Awaited<ReturnType<typeof running>>['queue']) => { q.state.jobs['7']!.stopping = true }, true],
    ['a direct record', () => {}, false],
  ])('ignores HOP status for %s', async (_, change, viaHop) => {
    const { queue, fake } = await running(viaHop)
    change(queue)
    const status: HopStatus = { download_id: 7, job_file_id: 1, state: { Failed: 'Chunk failed' } }
    fake.emit('DOWNLOAD_HOP_STATUS', status)
    expect(queue.state.jobs['7']!.files['1']!.hopState).toBeUndefined()
    expect(queue.state.lastHopFailure).toBeUndefined()
  })

  it('shows HOP waits, retries and failures', async () => {
    const { queue, fake } = await running(true)
    expect(queue.downloadJobs.value[0]).toMatchObject({ waitingForFirstPart: true, waitingForSlot: false, preparing: false })
    fake.emit('DOWNLOAD_HOP_STATUS', { download_id: 7, job_file_id: 2, state: 'Waiting' })
    expect(queue.downloadJobs.value[0]?.waitingForSlot).toBe(true)
    fake.emit('DOWNLOAD_HOP_STATUS', {
      download_id: 7, job_file_id: 1, state: { Retry: { attempt: 1, limit: 3, delay_secs: 1, reason: 'Connection interrupted' } },
    })
    expect(queue.hopRetryNotices.value).toEqual([
      { id: '7/1', filename: 'a.mkv', message: 'Connection interrupted · Retry 1 of 3 · 1s delay' },
    ])
    fake.emit('DOWNLOAD_HOP_STATUS', { download_id: 7, job_file_id: 1, state: { Failed: 'Chunk failed' } })
    expect(queue.state.jobs['7']!.files['1']!.status).toBe('failed')
    expect(queue.state.lastHopFailure).toEqual({ jobId: '7', message: 'a.mkv · Chunk failed' })
    queue.setDownloadFiles('7', [])
    expect(queue.state.lastHopFailure).toBeUndefined()
  })
})
