import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { VueWrapper } from '@vue/test-utils'
import JobFilesTable from './JobFilesTable.vue'
import DownloadLink from '../../downloads/DownloadLink.vue'
import JobFilesTableTrDownload from '../../downloads/JobFilesTableTrDownload.vue'
import { installFakeBridge, installFakeService, makeToken } from '../../test-support/fakeBridge.ts'
import type { FakeBridge, SeenRequest, ServiceRoute } from '../../test-support/fakeBridge.ts'
import { mountWithApp } from '../../test-support/mountApp.ts'
import { isRecord } from '../../types/guards.ts'

const ITEM = {
  id: 42,
  title: 'Coast',
  job_type: 'siterip',
  status_enum: 'completed',
  is_moved_to_plex: false,
  is_in_archive: false,
  is_drive_fail: false,
  job_plex_node_move: { status: 'completed', plex_node_id: 5 },
}

interface StoredFile {
  id: number
  path: string
  display_filename: string | null
  is_deleted: boolean
}

// A small service over a list of files: search by shown name, trash view, pages of per_page.
function filesService(stored: StoredFile[]): ServiceRoute {
  return (body) => {
    const request = isRecord(body) ? body : {}
    const q = typeof request.q === 'string' ? request.q.toLowerCase() : ''
    const perPage = Number(request.per_page)
    const page = Number(request.page)
    const shown = stored.filter(
      (file) =>
        file.is_deleted === (request.deleted === true) &&
        (file.display_filename ?? file.path).toLowerCase().includes(q),
    )
    const trash = stored.filter((file) => file.is_deleted)
    const data = shown.slice((page - 1) * perPage, page * perPage).map((file) => ({
      ...file,
      filename: file.path,
      filetype: 'video',
      size: 1000,
      percent: 100,
      can_rename: true,
      can_restore_hidden: true,
      quarantined_at: null,
    }))
    const pages = Math.max(1, Math.ceil(shown.length / perPage))
    return {
      body: {
        data,
        pagination: {
          from: data.length ? (page - 1) * perPage + 1 : 0,
          to: (page - 1) * perPage + data.length,
          total: shown.length,
          current_page: page,
          total_pages: pages,
          previous_page: page > 1 ? page - 1 : null,
          next_page: page < pages ? page + 1 : null,
        },
        hidden_files_count: trash.length,
        hidden_quarantine_pending_count: trash.length,
        hidden_quarantine_next_at: trash.length ? new Date(Date.now() + 36 * 3600_000).toISOString() : null,
      },
    }
  }
}

function someFiles(count: number): StoredFile[] {
  return Array.from({ length: count }, (_, i) => ({
    id: i + 1,
    path: `Set/clip-${String(i + 1).padStart(2, '0')}.mp4`,
    display_filename: null,
    is_deleted: false,
  }))
}

let fake: FakeBridge
let mounted: VueWrapper | null = null

beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: makeToken({ sub: 'u1' }) }))
  fake = installFakeBridge({ commands: { 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null } })
})

afterEach(() => {
  mounted?.unmount()
  mounted = null
})

async function mountTable(stored: StoredFile[], routes: Record<string, ServiceRoute> = {}) {
  const seen = installFakeService(fake, {
    'POST /account/jobs/files': filesService(stored),
    'POST /account/badges': () => ({ body: { notifications: [] } }),
    'POST /api/jobs/hop/available': () => ({ body: { available: false } }),
    ...routes,
  })
  const { wrapper } = await mountWithApp(JobFilesTable, { props: { tj: ITEM }, attachTo: document.body })
  mounted = wrapper
  await flushPromises()
  return { wrapper, seen }
}

const fileRequests = (seen: SeenRequest[]) =>
  seen.filter((request) => request.path === '/account/jobs/files').map((request) => request.body)
const names = (wrapper: VueWrapper) => wrapper.findAll('[data-role="file-name"]').map((node) => node.text())
const button = (wrapper: VueWrapper, text: string) => {
  const found = wrapper.findAll('button').find((node) => node.text() === text)
  if (!found) throw new Error('no button ' + text)
  return found
}

describe('JobFilesTable requests', () => {
  it('fetches page 1 of 10 at mount, pages, and searches from page 1 in one request', async () => {
    const { wrapper, seen } = await mountTable(someFiles(25))
    expect(fileRequests(seen)).toEqual([
      expect.objectContaining({ id: 42, page: 1, per_page: 10, q: null, mp4: null, deleted: null, sort: null }),
    ])
    expect(names(wrapper)).toHaveLength(10)
    expect(wrapper.get('[data-role="range"]').text()).toBe('1–10 of 25')

    await wrapper.get('button[aria-label="Page 3"]').trigger('click')
    await flushPromises()
    expect(names(wrapper)).toEqual(['clip-21.mp4', 'clip-22.mp4', 'clip-23.mp4', 'clip-24.mp4', 'clip-25.mp4'])

    seen.length = 0
    await wrapper.get('input[aria-label="Search files"]').setValue('clip-1')
    await wrapper.get('form[role="search"]').trigger('submit')
    await flushPromises()
    expect(fileRequests(seen)).toEqual([expect.objectContaining({ page: 1, q: 'clip-1' })])
    expect(names(wrapper)).toHaveLength(10)
  })

  it.each([
    ['on page 1', false],
    ['on a later page', true],
  ])('a sort choice %s fetches page 1 sorted, once', async (_name, later) => {
    const { wrapper, seen } = await mountTable(someFiles(25))
    if (later) {
      await wrapper.get('button[aria-label="Page 2"]').trigger('click')
      await flushPromises()
    }
    seen.length = 0
    await wrapper.get('select').setValue('size')
    await flushPromises()
    expect(fileRequests(seen)).toEqual([expect.objectContaining({ page: 1, sort: 'size' })])
  })

  it('"mp4" turns the mp4 filter on alone and "all files" clears every filter value', async () => {
    const { wrapper, seen } = await mountTable(someFiles(3))
    await wrapper.get('input[aria-label="Search files"]').setValue('x')
    await wrapper.get('form[role="search"]').trigger('submit')
    await flushPromises()
    seen.length = 0
    await button(wrapper, 'mp4').trigger('click')
    await flushPromises()
    await button(wrapper, 'all files').trigger('click')
    await flushPromises()
    expect(fileRequests(seen)).toEqual([
      expect.objectContaining({ q: null, mp4: true, page: 1 }),
      expect.objectContaining({ q: null, mp4: null, page: 1 }),
    ])
  })
})

describe('JobFilesTable trash', () => {
  it('shows a refused delete on its row and leaves the counts alone', async () => {
    const { wrapper } = await mountTable(someFiles(2), {
      'POST /account/jobs/files/delete': () => ({ body: { status: false, message: 'This file is being transcoded.' } }),
    })
    await button(wrapper, 'Delete file').trigger('click')
    await flushPromises()
    expect(wrapper.get('tr[data-file-id="1"] [role="alert"]').text()).toBe('This file is being transcoded.')
    expect(wrapper.find('[data-role="trash-count"]').exists()).toBe(false)
    expect(names(wrapper)).toHaveLength(2)
  })

  it('counts a deleted file into the trash, and restoring the last one clears the countdown', async () => {
    const stored = someFiles(2)
    const { wrapper } = await mountTable(stored, {
      'POST /account/jobs/files/delete': (body) => {
        const request = isRecord(body) ? body : {}
        const file = stored.find((entry) => entry.id === request.file_id)!
        file.is_deleted = request.delete === true
        return {
          body: {
            status: true,
            data: { ...file, filename: file.path, filetype: 'video', size: 1, percent: 100, can_restore_hidden: true },
          },
        }
      },
    })
    await button(wrapper, 'Delete file').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-role="trash-count"]').text()).toBe('1')
    expect(wrapper.get('[data-role="trash-status"]').text()).toBe('delete pending')
    expect(wrapper.get('tr[data-file-id="1"]').text()).toContain('scheduled move')

    await button(wrapper, 'Restore').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-role="trash-count"]').exists()).toBe(false)
    expect(wrapper.find('[data-role="trash-status"]').exists()).toBe(false)
  })
})

describe('JobFilesTable rows', () => {
  it('renames with the extension kept, and refetches while a search is active', async () => {
    const stored = someFiles(3)
    const renames: unknown[] = []
    const { wrapper, seen } = await mountTable(stored, {
      'POST /account/jobs/files/rename': (body) => {
        renames.push(body)
        const request = isRecord(body) ? body : {}
        stored.find((entry) => entry.id === request.file_id)!.display_filename =
          typeof request.name === 'string' ? request.name : null
        return { body: { status: true } }
      },
    })
    await wrapper.get('input[aria-label="Search files"]').setValue('clip-0')
    await wrapper.get('form[role="search"]').trigger('submit')
    await flushPromises()
    await wrapper.findAll('tr[data-file-id="2"] button').find((node) => node.text() === 'Rename')!.trigger('click')
    const input = wrapper.get('input[aria-label="File name"]')
    expect((input.element as HTMLInputElement).value).toBe('clip-02')
    expect(wrapper.text()).toContain('Extension mp4')
    seen.length = 0
    await input.setValue('Harbour at dusk')
    await input.trigger('submit')
    await flushPromises()
    expect(renames).toEqual([{ job_id: 42, file_id: 2, name: 'Harbour at dusk.mp4' }])
    expect(fileRequests(seen)).toEqual([expect.objectContaining({ q: 'clip-0' })])
    expect(names(wrapper)).toEqual(['clip-01.mp4', 'clip-03.mp4'])
  })

  it('shows "The filename could not be saved." when the service refuses without a text', async () => {
    const { wrapper } = await mountTable(someFiles(1), {
      'POST /account/jobs/files/rename': () => ({ body: { status: false } }),
    })
    await button(wrapper, 'Rename').trigger('click')
    await wrapper.get('input[aria-label="File name"]').trigger('submit')
    await flushPromises()
    expect(wrapper.get('form [role="alert"]').text()).toBe('The filename could not be saved.')
  })

  it('shows a file name that looks like markup as text', async () => {
    const stored = someFiles(1)
    stored[0]!.display_filename = '<img src=x onerror=alert(1)>.mp4'
    const { wrapper } = await mountTable(stored)
    expect(wrapper.find('tr[data-file-id="1"] img[src="x"]').exists()).toBe(false)
    expect(names(wrapper)).toEqual(['<img src=x onerror=alert(1)>.mp4'])
  })

  it('shows a single-file download on its row and gives the row its control back when it finishes', async () => {
    Object.assign(fake.commands, { 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null })
    const { wrapper } = await mountTable(someFiles(2))
    const cell = () => wrapper.findAllComponents(JobFilesTableTrDownload)[0]!
    const progress = { download_id: { job_id: 42, file_id: 1 }, job_file_id: 1, filesize: 1000, transferred: 400 }
    expect(cell().findComponent(DownloadLink).exists()).toBe(true)
    fake.emit('DOWNLOAD_JOB_FILE_PROGRESS_42', { ...progress, percentage: 40, transfer_rate: 1 })
    await flushPromises()
    expect(cell().find('[aria-label="File download progress"]').exists()).toBe(true)
    expect(cell().findComponent(DownloadLink).exists()).toBe(false)
    fake.emit('DOWNLOAD_JOB_FILE_FINISHED_42', { ...progress, percentage: 100, transferred: 1000, transfer_rate: 0 })
    await flushPromises()
    expect(cell().find('[aria-label="File download progress"]').exists()).toBe(false)
    expect(cell().findComponent(DownloadLink).exists()).toBe(true)
  })

  it("downloads a row's file into a chosen folder through download_video", async () => {
    Object.assign(fake.commands, { 'plugin:dialog|open': () => '/picked', download_video: () => null })
    const { wrapper } = await mountTable(someFiles(2), {
      'POST /account/jobs/files/download': () => ({ body: { data: 'https://s.test/f2' } }),
    })
    const cell = wrapper.findAllComponents(JobFilesTableTrDownload)[1]!
    cell.vm.$emit('action:download', cell.props('file'))
    await flushPromises()
    expect(fake.callsOf('download_video')[0]?.args).toEqual({
      item: { download_id: 42, job_file_id: 2, path: '', filename: 'Set/clip-02.mp4', filesize: 1000, url: 'https://s.test/f2' },
      downloadPath: '/picked',
    })
  })
})
