import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { VueWrapper } from '@vue/test-utils'
import Upscales from './Upscales.vue'
import { installFakeBridge, installFakeService, makeToken } from '../../test-support/fakeBridge.ts'
import type { FakeBridge, SeenRequest, ServiceRoute } from '../../test-support/fakeBridge.ts'
import { mountWithApp } from '../../test-support/mountApp.ts'
import type { MountedApp } from '../../test-support/mountApp.ts'
import { readPaginationMode } from '../jobs/jobsPreferences.ts'
import { state as downloads } from '../../downloads/downloadQueue.ts'
import { isRecord } from '../../types/guards.ts'

function pack(id: number, extra: Record<string, unknown> = {}) {
  return { id, title: `Pack ${id}`, username: 'maker', user_id: 1, created_at: '2026-11-02T10:00:00Z', type: 'Star pack', ...extra }
}

function page(data: unknown[], current = 1, pages = 1) {
  return {
    data,
    pagination: {
      from: data.length ? (current - 1) * 12 + 1 : 0,
      to: (current - 1) * 12 + data.length,
      total: pages * 12,
      current_page: current,
      total_pages: pages,
      previous_page: current > 1 ? current - 1 : null,
      next_page: current < pages ? current + 1 : null,
    },
    created_total: 2,
    owned_total: 3,
    archive_total: 1,
    wishlist_total: 4,
  }
}

let fake: FakeBridge
let mounted: MountedApp | null = null

beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: makeToken({ sub: '1' }) }))
  localStorage.setItem('tauri_download_directory', '/dl')
  fake = installFakeBridge({ commands: { 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null } })
})

afterEach(() => {
  vi.restoreAllMocks()
  mounted?.wrapper.unmount()
  mounted = null
  for (const key of Object.keys(downloads.jobs)) delete downloads.jobs[key]
})

async function mountView(path: string, routes: Record<string, ServiceRoute> = {}) {
  const seen = installFakeService(fake, {
    'POST /account/ai/pack/latest': () => ({ body: page([pack(42)]) }),
    'POST /account/usage': () => ({ body: { data: { disk: { user: { id: 1 } } } } }),
    'POST /account/balance': () => ({ body: { balance: 0 } }),
    'POST /account/feature_widgets': () => ({ body: { data: [] } }),
    'GET /hub/conversations?scope=upscale': () => ({ body: { data: [] } }),
    'POST /api/jobs/hop/available': () => ({ body: { available: false } }),
    'POST /account/ai/pack/files': () => ({ body: { ...page([]), wishlist_video_ids: [] } }),
    ...routes,
  })
  mounted = await mountWithApp(Upscales, { path, attachTo: document.body })
  await flushPromises()
  return { ...mounted, seen }
}

const packRequests = (seen: SeenRequest[]) =>
  seen.filter((request) => request.path === '/account/ai/pack/latest').map((request) => request.body)
const filterButton = (wrapper: VueWrapper, name: string) => wrapper.get(`[data-filter="${name}"]`)

describe('Upscales filters', () => {
  it('"owned files" turned on while "my packs" and "trash" are on leaves it alone on, with one reload', async () => {
    const { wrapper, seen } = await mountView('/upscales')
    await filterButton(wrapper, 'created_by_me').trigger('click')
    await filterButton(wrapper, 'archive').trigger('click')
    await flushPromises()
    expect(packRequests(seen).at(-1)).toMatchObject({ created_by_me: true, archive: true, owned: null })
    seen.length = 0
    await filterButton(wrapper, 'owned').trigger('click')
    await flushPromises()
    expect(packRequests(seen)).toEqual([
      expect.objectContaining({ page: 1, page_size: 12, owned: true, created_by_me: null, archive: null, wishlist: null }),
    ])
    const pressed = ['wishlist', 'owned', 'created_by_me', 'archive'].filter(
      (name) => filterButton(wrapper, name).attributes('aria-pressed') === 'true',
    )
    expect(pressed).toEqual(['owned'])
  })

  it.each([
    ['wishlist', ['created_by_me', 'archive', 'owned'], 'created_by_me'],
    ['created_by_me', ['wishlist', 'owned'], 'wishlist'],
    ['archive', ['wishlist', 'owned'], 'owned'],
  ])('turning %s on turns %j off', async (name, off, before) => {
    const { wrapper, seen } = await mountView('/upscales')
    await filterButton(wrapper, before).trigger('click')
    await flushPromises()
    await filterButton(wrapper, name).trigger('click')
    await flushPromises()
    const last = packRequests(seen).at(-1)
    expect(last).toMatchObject({ [name]: true })
    for (const other of off) expect(isRecord(last) ? last[other] : undefined).toBeNull()
  })

  it('shows the totals as badges and the empty text of the filter', async () => {
    const { wrapper } = await mountView('/upscales', {
      'POST /account/ai/pack/latest': (body) => ({
        body: page(isRecord(body) && body.owned ? [] : [pack(1)]),
      }),
    })
    expect(filterButton(wrapper, 'wishlist').text()).toBe('wishlist 4')
    expect(filterButton(wrapper, 'owned').text()).toBe('owned files 3')
    await filterButton(wrapper, 'owned').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-role="empty"]').text()).toBe('No owned files yet.')
  })

  it('raises the counters refresh after every answer', async () => {
    const { emitter, wrapper } = await mountView('/upscales')
    const raised = vi.fn()
    emitter.on('refresh-home-menu-counters', raised)
    await filterButton(wrapper, 'wishlist').trigger('click')
    await flushPromises()
    emitter.emit('refresh-ai-packs')
    await flushPromises()
    expect(raised).toHaveBeenCalledTimes(2)
  })
  it('keeps the packs it shows when a reload fails', async () => {
    let fail = false
    const { emitter, wrapper } = await mountView('/upscales', {
      'POST /account/ai/pack/latest': () => (fail ? { status: 500, body: {} } : { body: page([pack(42)]) }),
    })
    fail = true
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {})
    emitter.emit('refresh-ai-packs')
    await flushPromises()
    quiet.mockRestore()
    expect(wrapper.findAll('[data-role="pack-title"]').map((node) => node.text())).toEqual(['Pack 42'])
    expect(wrapper.find('[data-role="spinner"]').exists()).toBe(false)
  })
})

describe('Upscales single pack from the route', () => {
  it.each([
    ['/upscales?pack=abc', null, false],
    ['/upscales?pack=42', 42, true],
  ])('%s lists with pack_id %s', async (path, packId, notice) => {
    const { wrapper, seen } = await mountView(path)
    expect(packRequests(seen)).toEqual([expect.objectContaining({ pack_id: packId, page: 1 })])
    expect(wrapper.find('[data-role="pack-notice"]').exists()).toBe(notice)
  })

  it('clearing the notice drops `pack` from the route and lists every pack', async () => {
    const { wrapper, seen, router } = await mountView('/upscales?pack=42&x=1')
    await wrapper.get('[data-role="pack-notice"] button').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.query).toEqual({ x: '1' })
    expect(packRequests(seen).at(-1)).toMatchObject({ pack_id: null })
    expect(wrapper.find('[data-role="pack-notice"]').exists()).toBe(false)
  })

  it('says so when the pack from the link is not listed', async () => {
    const { wrapper } = await mountView('/upscales?pack=7', {
      'POST /account/ai/pack/latest': () => ({ body: page([]) }),
    })
    expect(wrapper.get('[data-role="empty"]').text()).toBe('The pack from the link is not listed.')
  })
})

describe('Upscales paging', () => {
  it('switching "Infinite scroll" off stores the dashboard\'s mode and shows classic pages', async () => {
    const { wrapper, seen } = await mountView('/upscales/2', {
      'POST /account/ai/pack/latest': (body) => ({ body: page([pack(5)], isRecord(body) ? Number(body.page) : 1, 3) }),
    })
    expect(packRequests(seen)).toEqual([expect.objectContaining({ page: 2 })])
    expect(readPaginationMode()).toBe('infinite')
    await wrapper.get('[data-role="mode-switch"]').trigger('click')
    await flushPromises()
    expect(localStorage.getItem('pagination_mode')).toBe('classic')
    expect(readPaginationMode()).toBe('classic')
    expect(packRequests(seen).at(-1)).toMatchObject({ page: 2 })
    expect(wrapper.find('[data-role="pager"]').exists()).toBe(true)
  })

  it('loads the next page on a scroll step down and names the page in view in the route', async () => {
    const { wrapper, seen, router } = await mountView('/upscales', {
      'POST /account/ai/pack/latest': (body) => {
        const current = isRecord(body) ? Number(body.page) : 1
        return { body: page([pack(current * 10)], current, 3) }
      },
    })
    const sections = () => wrapper.findAll('[data-page-section]').map((node) => node.attributes('data-page-section'))
    expect(sections()).toEqual(['1'])

    // Nothing is laid out yet: the sentinel below the last section is inside the window.
    window.dispatchEvent(new Event('scroll'))
    await flushPromises()
    expect(packRequests(seen)).toEqual([expect.objectContaining({ page: 1 }), expect.objectContaining({ page: 2 })])
    expect(sections()).toEqual(['1', '2'])
    expect(router.currentRoute.value.path).toBe('/upscales')

    // Page 1 above the window, page 2 across its middle, the sentinel below it.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const top = { '1': -window.innerHeight, '2': 0 }[this.dataset.pageSection ?? ''] ?? 2 * window.innerHeight
      return new DOMRect(0, top, 100, window.innerHeight)
    })
    window.dispatchEvent(new Event('scroll'))
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/upscales/2')
    expect(packRequests(seen)).toHaveLength(2)
    expect(sections()).toEqual(['1', '2'])
  })

  it('drops the answer of a superseded load', async () => {
    let release: (() => void) | null = null
    const { wrapper } = await mountView('/upscales', {
      'POST /account/ai/pack/latest': (body) =>
        isRecord(body) && body.wishlist
          ? { body: page([pack(2, { title: 'Wished' })]) }
          : new Promise((resolve) => {
              release = () => resolve({ body: page([pack(1, { title: 'Stale' })]) })
            }),
    })
    await filterButton(wrapper, 'wishlist').trigger('click')
    await flushPromises()
    ;(release as (() => void) | null)?.()
    await flushPromises()
    expect(wrapper.findAll('[data-role="pack-title"]').map((node) => node.text())).toEqual(['Wished'])
  })
})

describe('Upscales pack files', () => {
  const OWNED = {
    id: 7,
    title: 'Night / drive: final.mp4',
    size: 1000,
    mp4_url: '/api/jobs/s3-download/-7/7',
    is_current_user_owner: true,
    is_current_user_bought: false,
    is_drive_fail: false,
    download_unavailable_reason: null,
  }

  it('"owned files" opens the details on "Files" and downloads an owned upscale under its upscale name', async () => {
    fake.commands.download_videos = () => null
    const { wrapper, seen } = await mountView('/upscales', {
      'POST /account/ai/pack/files': () => ({ body: { ...page([OWNED, { ...OWNED, id: 8, is_current_user_owner: false }]), wishlist_video_ids: [] } }),
    })
    expect(wrapper.find('[data-role="pack-details"]').exists()).toBe(false)
    await filterButton(wrapper, 'owned').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-role="pack-details"]').attributes('data-tab')).toBe('files')
    expect(seen.filter((r) => r.path === '/account/ai/pack/files').map((r) => r.body)).toEqual([
      expect.objectContaining({ pack_id: 42, page: 1, my: true, wishlist: null }),
    ])
    expect(wrapper.findAll('[data-upscale-id="8"] button[aria-haspopup]')).toHaveLength(0)
    await wrapper.get('[data-upscale-id="7"] button[aria-haspopup]').trigger('click')
    await wrapper.get('[data-upscale-id="7"] .download-version-row').trigger('click')
    await flushPromises()
    const calls = fake.callsOf('download_videos')
    expect(calls).toHaveLength(1)
    expect(calls[0]?.args).toMatchObject({
      downloadId: -7n,
      items: [expect.objectContaining({ filename: 'Upscale 7 - Night _ drive_ final.mp4', url: 'https://api.example.test/api/jobs/s3-download/-7/7' })],
      downloadPath: '/dl',
    })
  })
})
