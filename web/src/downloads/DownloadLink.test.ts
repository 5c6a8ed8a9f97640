import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { VueWrapper } from '@vue/test-utils'
import DownloadLink from './DownloadLink.vue'
import { downloadJobFile } from './jobFileDownload.ts'
import { persistQueueEntry, state } from './downloadQueue.ts'
import { installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.ts'
import type { FakeBridge } from '../test-support/fakeBridge.ts'
import { mountWithApp } from '../test-support/mountApp.ts'
import type { FileVersionRecord } from '../types/records.ts'
import type { FileRoute } from './downloadNotes.ts'

const file: FileVersionRecord = { id: 3, filename: 'clip.mkv', size: 100 }
const aiVersion: FileVersionRecord = {
  id: 11,
  size: 300,
  mp4_url: 'https://s.test/ai.mp4',
  updated_at: '2024-01-01T00:00:00Z',
  conversion: { type: 'ai', status: 'completed', scores: { vmaf: 95.25, ssim: null, psnr: null } },
}
const mkvTranscode: FileVersionRecord = {
  id: 12,
  size: 80,
  mp4_url: 'https://s.test/t.mkv',
  conversion: { type: 'transcode', status: 'completed', container: 'Mkv', encoder: 'H265' },
}

let fake: FakeBridge
const mounted: VueWrapper[] = []
let nextFile = 0

beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: makeToken({ sub: 'u1' }) }))
  fake = installFakeBridge({ commands: { 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null } })
})

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  for (const key of Object.keys(state.jobs)) delete state.jobs[key]
})

function fileKey(): string {
  nextFile += 1
  return 'file-9-' + String(nextFile)
}

async function mountLink(props: Record<string, unknown>) {
  const { wrapper } = await mountWithApp(DownloadLink, {
    props: { object: file, downloadEnabled: true, hopUserId: 'u1', ...props },
    attachTo: document.body,
  })
  mounted.push(wrapper)
  await flushPromises()
  return wrapper
}

async function openMenu(wrapper: VueWrapper) {
  await wrapper.get('button[aria-haspopup]').trigger('click')
  return wrapper.get('[aria-label="Download versions"]')
}

const radio = (wrapper: VueWrapper, label: string) =>
  wrapper.findAll('[role="radio"]').find((node) => node.text().startsWith(label))

describe('DownloadLink route menu', () => {
  it('chooses the route with the arrow keys, starts with Enter and closes with Escape', async () => {
    const objectDownload = vi.fn((route: FileRoute) => route)
    const wrapper = await mountLink({ downloadQueueId: fileKey(), objectDownload })
    let panel = await openMenu(wrapper)
    expect(radio(wrapper, 'Download')?.attributes('aria-checked')).toBe('true')
    await panel.trigger('keydown', { key: 'ArrowRight' })
    expect(radio(wrapper, 'HOP')?.attributes('aria-checked')).toBe('true')
    expect(wrapper.text()).toContain('An encrypted relay that resumes saved parts.')
    await panel.trigger('keydown', { key: 'ArrowLeft' })
    expect(radio(wrapper, 'Download')?.attributes('aria-checked')).toBe('true')
    await panel.trigger('keydown', { key: 'ArrowRight' })
    await wrapper.get('.download-version-row').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(objectDownload).toHaveBeenCalledWith('hop')
    expect(wrapper.find('[aria-label="Download versions"]').exists()).toBe(false)

    panel = await openMenu(wrapper)
    await panel.trigger('keydown', { key: 'Escape' })
    expect(wrapper.find('[aria-label="Download versions"]').exists()).toBe(false)
  })

  it('with HOP chosen, downloads a version that HOP cannot fetch directly', async () => {
    const start = vi.fn(async () => true)
    const renderHop = (renderId: number) => ({ queueId: 'render-9-' + String(renderId), start })
    const wrapper = await mountLink({
      downloadQueueId: fileKey(),
      objectDownload: vi.fn(),
      downloadHistory: [mkvTranscode, aiVersion],
      renderHop,
    })
    const panel = await openMenu(wrapper)
    await panel.trigger('keydown', { key: 'ArrowRight' })
    const rows = wrapper.findAll('.download-version-row')
    expect(rows.map((row) => row.text().includes('HOP') ? 'HOP' : 'Direct')).toEqual(['HOP', 'HOP', 'Direct'])
    const assign = vi.spyOn(window.location, 'assign').mockImplementation(() => {})
    await rows[2]?.trigger('click')
    expect(assign).toHaveBeenCalledWith('https://s.test/t.mkv')
    expect(start).not.toHaveBeenCalled()
  })
})

describe('DownloadLink interruption notes', () => {
  it('outlive the control, and Use Download restarts the version directly', async () => {
    const key = fileKey()
    const objectDownload = vi.fn(async (route: FileRoute) => {
      if (route === 'hop') throw new Error('Unexpected HOP file')
    })
    const first = await mountLink({ downloadQueueId: key, objectDownload })
    const panel = await openMenu(first)
    await panel.trigger('keydown', { key: 'ArrowRight' })
    await first.get('.download-version-row').trigger('click')
    await flushPromises()
    expect(first.text()).toContain('HOP interrupted. Try HOP again or use Download for a direct transfer.')
    first.unmount()
    mounted.splice(mounted.indexOf(first), 1)

    const second = await mountLink({ downloadQueueId: key, objectDownload })
    expect(second.text()).toContain('HOP interrupted.')
    await second.findAll('button').find((button) => button.text() === 'Use Download')?.trigger('click')
    await flushPromises()
    expect(objectDownload).toHaveBeenLastCalledWith('direct')
    expect(second.text()).not.toContain('HOP interrupted.')
    await openMenu(second)
    expect(radio(second, 'Download')?.attributes('aria-checked')).toBe('true')
  })

  it('shows the running pill of the key and leaves a note when the stop fails', async () => {
    const key = fileKey()
    fake.commands.cancel_download = () => {
      throw new Error('no')
    }
    const wrapper = await mountLink({ downloadQueueId: key, objectDownload: vi.fn() })
    // A record left without a run (a download started elsewhere): the stop cancels it natively.
    state.jobs[key] = { id: key, title: 'clip', startedAt: 0, stopping: false, viaHop: false, files: {} }
    await flushPromises()
    expect(wrapper.text()).toContain('Preparing')
    await wrapper.get('button[aria-label="Stop download"]').trigger('click')
    await flushPromises()
    expect(wrapper.text()).toContain('Could not stop the download. Try again.')
  })
})

describe('downloadJobFile', () => {
  it('asks for a folder and sends the file to download_video', async () => {
    persistQueueEntry('file-9-3', 'File 3', '/dl', 'u1')
    Object.assign(fake.commands, {
      'plugin:dialog|open': () => '/picked',
      download_video: () => null,
    })
    const seen = installFakeService(fake, {
      'POST /account/jobs/files/download': () => ({ body: { data: 'https://s.test/f' } }),
    })
    await downloadJobFile({ id: 9 }, { id: 3, filename: 'a.mkv', size: 100 }, 'u1')
    expect(seen.map((request) => request.body)).toEqual([{ key: '9:3' }])
    expect(fake.callsOf('download_video')[0]?.args).toEqual({
      item: { download_id: 9, job_file_id: 3, path: '', filename: 'a.mkv', filesize: 100, url: 'https://s.test/f' },
      downloadPath: '/picked',
    })
    expect(localStorage.getItem('tauri_download_queue_jobs_v1')).toBe('[]')
  })

  it('stops when the folder dialog is cancelled', async () => {
    fake.commands['plugin:dialog|open'] = () => null
    installFakeService(fake, { 'POST /account/jobs/files/download': () => ({ body: { data: 'https://s.test/f' } }) })
    await downloadJobFile({ id: 9 }, { id: 3, filename: 'a.mkv', size: 100 })
    expect(fake.callsOf('download_video')).toHaveLength(0)
  })
})
