import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import AppDownloadButton from './AppDownloadButton.vue'
import AppDownloadQueueJobRows from './AppDownloadQueueJobRows.vue'
import { beginDownloadRun, downloadJobs, finishDownloadRun, setDownloadFiles, state } from './downloadQueue.ts'
import { storeDownloadFolder } from './downloadFolder.ts'
import { clientConfigOf, deferred, installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.ts'
import type { Deferred, FakeBridge, ServiceAnswer } from '../test-support/fakeBridge.ts'
import { mountWithApp } from '../test-support/mountApp.ts'
import { FakeIntersectionObserver, forgetObserved, observedNow, report } from '../test-support/fakeIntersectionObserver.ts'
import type { DownloadItem } from './useItemDownload.ts'
import { SHOWN_DWELL_MS } from './whenShown.ts'
import type { DownloadLinksAnswer } from '../types/records.ts'

const HOSTILE = '<img src=x onerror=alert(1)>'

let nextId = 100
function item(overrides: Partial<DownloadItem> = {}): DownloadItem {
  nextId += 1
  return {
    id: nextId,
    title: 'Two files',
    job_type: 'siterip',
    files_count: 2,
    is_completed: true,
    is_in_archive: false,
    status_enum: 'completed',
    is_moved_to_plex: false,
    ...overrides,
  }
}

const links: DownloadLinksAnswer = {
  data: [
    { id: 1, path: 'show', filename: 'a.mkv', size: 10, url: 'https://s.test/a' },
    { id: 2, path: 'show', filename: 'b.mkv', size: 20, url: 'https://s.test/b' },
  ],
  total_files_size: 30,
}

/** Brings every control waiting to be in view into view, for as long as it takes to count as looked at. */
function showObserved(): void {
  report(true)
  vi.advanceTimersByTime(SHOWN_DWELL_MS)
}

let fake: FakeBridge
let linkAnswers: Array<Deferred<ServiceAnswer> | ServiceAnswer>
// Paths that `download_file_status` reports as saved with their full size.
let onDisk: Set<string>

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  forgetObserved()
  vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver)
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: makeToken({ sub: 'u1' }) }))
  localStorage.setItem('tauri_download_directory', '/dl')
  onDisk = new Set()
  linkAnswers = []
  fake = installFakeBridge({
    commands: {
      'plugin:event|listen': () => null,
      'plugin:event|unlisten': () => null,
      download_file_status: (args) => {
        const path = String(args.path)
        return { exists: onDisk.has(path), size: path.endsWith('a.mkv') ? 10 : 20 }
      },
      download_videos: () => new Promise(() => {}),
    },
  })
  installFakeService(fake, {
    'POST /api/jobs/hop/available': () => ({ body: { available: false } }),
    'POST /api/jobs/links': () => {
      const next = linkAnswers.shift() ?? { body: links }
      return 'promise' in next ? next.promise : next
    },
  })
})

const mounted: Array<{ unmount: () => void }> = []

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  for (const key of Object.keys(state.jobs)) delete state.jobs[key]
})

async function mountButton(tj: DownloadItem, layout: 'stack' | 'row' = 'stack', shown = true) {
  const { wrapper } = await mountWithApp(AppDownloadButton, { props: { tj, layout } })
  mounted.push(wrapper)
  if (shown) showObserved()
  await flushPromises()
  return wrapper
}

describe('AppDownloadButton', () => {
  it('shows Saved once every file of the item is in the download folder', async () => {
    onDisk = new Set(['/dl/show/a.mkv', '/dl/show/b.mkv'])
    expect((await mountButton(item())).text()).toContain('Saved on this computer')
    expect((await mountButton(item(), 'row')).text()).toContain('Saved')
  })

  it('shows the saved share when only some files are there', async () => {
    onDisk = new Set(['/dl/show/a.mkv'])
    const wrapper = await mountButton(item())
    expect(wrapper.text()).toContain('1 / 2 files')
    expect(wrapper.text()).toContain('Download files')
  })

  it('drops a late check of the folder it had before the folder changed', async () => {
    onDisk = new Set(['/old/show/a.mkv', '/old/show/b.mkv'])
    localStorage.setItem('tauri_download_directory', '/old')
    const first = deferred<ServiceAnswer>()
    linkAnswers = [first]
    const wrapper = await mountButton(item())
    storeDownloadFolder('/new')
    await flushPromises()
    first.resolve({ body: links })
    await flushPromises()
    expect(wrapper.text()).not.toContain('Saved on this computer')
    expect(fake.callsOf('download_file_status').map((call) => call.args.path)).toEqual([
      '/new/show/a.mkv',
      '/new/show/b.mkv',
    ])
  })

  it('given another item, drops what it knew of the last one and checks the new one', async () => {
    onDisk = new Set(['/dl/show/a.mkv', '/dl/show/b.mkv'])
    const other: DownloadLinksAnswer = {
      data: [{ id: 3, path: 'other', filename: 'c.mkv', size: 10, url: 'https://s.test/c' }],
      total_files_size: 10,
    }
    const wrapper = await mountButton(item())
    expect(wrapper.text()).toContain('Saved on this computer')
    // The next item's check is still out when the control is given a third one.
    const late = deferred<ServiceAnswer>()
    linkAnswers = [late, { body: other }]
    await wrapper.setProps({ tj: item() })
    showObserved()
    await flushPromises()
    expect(wrapper.text()).not.toContain('Saved on this computer')
    await wrapper.setProps({ tj: item() })
    showObserved()
    await flushPromises()
    late.resolve({ body: links })
    await flushPromises()
    expect(wrapper.text()).toContain('Download files')
    expect(wrapper.text()).not.toContain('Saved on this computer')
    expect(fake.callsOf('download_file_status').map((call) => call.args.path)).toEqual([
      '/dl/show/a.mkv',
      '/dl/show/b.mkv',
      '/dl/other/c.mkv',
    ])
  })

  it('follows the store record: preparing, downloading, stopping, then idle', async () => {
    const tj = item()
    const key = String(tj.id)
    const stack = await mountButton(tj)
    const row = await mountButton(tj, 'row')
    const run = beginDownloadRun(key, tj.title)
    await flushPromises()
    expect(stack.text()).toContain('Preparing files…')
    expect(row.text()).toContain('Preparing…')
    setDownloadFiles(key, links.data, tj.title)
    await flushPromises()
    expect(stack.text()).toContain('Downloading')
    expect(stack.text()).toContain('Direct')
    expect(row.text()).toContain('0%')
    expect(row.find('[title^="Downloading directly"]').exists()).toBe(true)
    const record = state.jobs[key]
    if (record) record.stopping = true
    await flushPromises()
    expect(stack.text()).toContain('Stopping…')
    expect(stack.find('button[title="Stopping download…"]').attributes('disabled')).toBeDefined()
    if (record) record.stopping = false
    if (run) finishDownloadRun(key, run)
    await flushPromises()
    expect(stack.text()).toContain('Download files')
    expect(row.text()).toContain('Download')
  })

  it('starts one download when pressed twice, with every file and the item folder', async () => {
    const tj = item({ title: 'Film', job_type: 'movie', files_count: 1 })
    const wrapper = await mountButton(tj)
    const button = wrapper.findAll('button').find((b) => b.text().includes('Download files'))
    await button?.trigger('click')
    await button?.trigger('click')
    await flushPromises()
    const calls = fake.callsOf('download_videos')
    expect(calls).toHaveLength(1)
    expect(calls[0]?.args).toMatchObject({
      downloadPath: '/dl/Film',
      totalFilesSize: 30,
      items: [
        { download_id: tj.id, job_file_id: 1, path: 'show', filename: 'a.mkv', filesize: 10, url: 'https://s.test/a' },
        { download_id: tj.id, job_file_id: 2, path: 'show', filename: 'b.mkv', filesize: 20, url: 'https://s.test/b' },
      ],
    })
    expect(calls[0]?.args).not.toHaveProperty('hopSession')
  })
})

describe("an item control's work while idle", () => {
  const listened = (): string[] => [...fake.listeners.values()].map((entry) => entry.event).sort()

  it('holds no event subscription until its item has a download record, and ends them with it', async () => {
    const tj = item()
    const key = String(tj.id)
    const wrapper = await mountButton(tj)
    expect(listened()).toEqual([])
    const run = beginDownloadRun(key, tj.title)
    setDownloadFiles(key, links.data, tj.title)
    await flushPromises()
    expect(listened()).toEqual(
      ['DOWNLOAD_JOB_FILE_FINISHED', 'DOWNLOAD_JOB_FILE_PROGRESS', 'DOWNLOAD_JOB_FINISHED', 'DOWNLOAD_JOB_PROGRESS'].map(
        (event) => event + '_' + key,
      ),
    )
    fake.emit('DOWNLOAD_JOB_FILE_PROGRESS_' + key, {
      download_id: tj.id,
      job_file_id: 2,
      filesize: 20,
      transferred: 10,
      transfer_rate: 0,
      percentage: 50,
    })
    await flushPromises()
    expect(wrapper.text()).toContain('33%')
    if (run) finishDownloadRun(key, run)
    await flushPromises()
    expect(listened()).toEqual([])
    expect(wrapper.text()).toContain('Download files')
  })

  it('checks its saved files only once it has stayed in view for a moment, in the folder chosen meanwhile', async () => {
    onDisk = new Set(['/new/show/a.mkv', '/new/show/b.mkv'])
    const wrapper = await mountButton(item(), 'stack', false)
    storeDownloadFolder('/new')
    await flushPromises()
    expect(fake.callsOf('download_file_status')).toHaveLength(0)
    expect(fake.callsOf('plugin:http|fetch').filter((call) => clientConfigOf(call).url.endsWith('/api/jobs/links'))).toHaveLength(0)
    expect(observedNow()).toHaveLength(1)
    // Passed by on the way elsewhere: no check.
    report(true)
    vi.advanceTimersByTime(SHOWN_DWELL_MS - 1)
    report(false)
    vi.advanceTimersByTime(SHOWN_DWELL_MS)
    await flushPromises()
    expect(fake.callsOf('plugin:http|fetch')).toHaveLength(0)
    showObserved()
    await flushPromises()
    expect(fake.callsOf('download_file_status').map((call) => call.args.path)).toEqual([
      '/new/show/a.mkv',
      '/new/show/b.mkv',
    ])
    expect(wrapper.text()).toContain('Saved on this computer')
  })

  it('made again for an item, shows the Saved state found before until its own check tells it afresh', async () => {
    onDisk = new Set(['/dl/show/a.mkv', '/dl/show/b.mkv'])
    const tj = item()
    const unmount = (wrapper: { unmount: () => void }) => {
      mounted.splice(mounted.indexOf(wrapper), 1)
      wrapper.unmount()
    }
    const first = await mountButton(tj)
    expect(first.text()).toContain('Saved on this computer')
    unmount(first)

    // The files went meanwhile: the card shows what it knew until it is in view.
    onDisk = new Set()
    const again = await mountButton(tj, 'stack', false)
    expect(again.text()).toContain('Saved on this computer')
    showObserved()
    await flushPromises()
    expect(again.text()).not.toContain('Saved on this computer')
    expect(again.text()).toContain('Download files')
    unmount(again)

    // What was found in another folder is not shown for this one.
    onDisk = new Set(['/dl/show/a.mkv', '/dl/show/b.mkv'])
    const saved = await mountButton(tj)
    expect(saved.text()).toContain('Saved on this computer')
    unmount(saved)
    storeDownloadFolder('/other')
    expect((await mountButton(tj, 'stack', false)).text()).not.toContain('Saved on this computer')
  })
})

describe("a removed item's stack control", () => {
  it.each([
    ['in Trash', { is_in_archive: true }, 'Unarchive first to download'],
    ['removed by the service', { status_enum: 'removed' as const, is_completed: false }, 'Ready to download when the item is delivered'],
  ])('keeps "Download files" dimmed and starts nothing when %s', async (_, overrides, title) => {
    const tj = item(overrides)
    const wrapper = await mountButton(tj)
    const button = wrapper.findAll('button').find((b) => b.text().includes('Download files'))
    expect(button?.attributes('aria-disabled')).toBe('true')
    expect(button?.attributes('title')).toBe(title)
    expect(wrapper.text()).not.toContain('Download via HOP')
    await button?.trigger('click')
    await flushPromises()
    expect(fake.callsOf('download_videos')).toHaveLength(0)
    expect(state.jobs[String(tj.id)]).toBeUndefined()
    expect(wrapper.text()).toContain('Download files')
  })

  it('still starts an item whose delivery is under way', async () => {
    const wrapper = await mountButton(item({ status_enum: 'transferring', is_completed: false }))
    const button = wrapper.findAll('button').find((b) => b.text().includes('Download files'))
    expect(button?.attributes('aria-disabled')).toBe('false')
    await button?.trigger('click')
    await flushPromises()
    expect(fake.callsOf('download_videos')).toHaveLength(1)
  })
})

describe('AppDownloadQueueJobRows', () => {
  it('shows titles and file names as text', async () => {
    const key = String(item().id)
    beginDownloadRun(key, HOSTILE)
    setDownloadFiles(key, [{ id: 1, filename: HOSTILE, size: 10 }], HOSTILE)
    const record = state.jobs[key]?.files['1']
    if (record) Object.assign(record, { status: 'active', transferredBytes: 10, pendingTransferredBytes: 10 })
    const { wrapper } = await mountWithApp(AppDownloadQueueJobRows, { props: { jobs: downloadJobs.value } })
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.text()).toContain(HOSTILE)
    // A file at 100 % that has not finished yet still reads 99 %.
    expect(wrapper.text()).toContain('99%')
  })

  it('shows only the first `limit` downloads', async () => {
    for (const title of ['one', 'two', 'three']) beginDownloadRun(String(item().id), title)
    const { wrapper } = await mountWithApp(AppDownloadQueueJobRows, { props: { jobs: downloadJobs.value, limit: 2 } })
    expect(wrapper.findAll('li[aria-label]').map((li) => li.attributes('aria-label'))).toEqual(['one', 'two'])
  })
})
