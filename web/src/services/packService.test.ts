import { beforeEach, describe, expect, it } from 'vitest'
import packService from './packService.ts'
import { installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.ts'
import type { FakeBridge, ServiceAnswer } from '../test-support/fakeBridge.ts'
import type { UpscalePackFilter } from '../types/records.ts'

const TOKEN = makeToken({ sub: '7' })
const PACK = { id: 5 }
const FILTER: UpscalePackFilter = {
  q: null,
  page: null,
  page_size: 12,
  archive: null,
  wishlist: true,
  owned: null,
  pack_id: null,
  my: null,
  created_by_me: null,
  allow_files_bypass_enhance_service: null,
  sort: 'title',
}
const SUBSCRIPTION = { is_subscribed: true, show_email_preferences_overlay: false, email_subscribed_content_enabled: true }

let fake: FakeBridge
beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: TOKEN }))
  fake = installFakeBridge()
})

async function sent(route: string, call: () => Promise<unknown>, answer: ServiceAnswer) {
  const seen = installFakeService(fake, { [route]: () => answer })
  await call()
  expect(seen).toHaveLength(1)
  return seen[0]!
}

describe('packService calls', () => {
  it.each([
    ['getPacks', () => packService.getPacks(FILTER, 3n), 'POST /account/ai/pack/latest', { ...FILTER, page: 3, page_size: 12 }],
    ['getPackFiles with empty choices', () => packService.getPackFiles(PACK, { page: 1, q: '', my: false }),
      'POST /account/ai/pack/files', { pack_id: 5, page: 1, sort: null, q: null, my: null, wishlist: null }],
    ['getPackFiles with choices', () => packService.getPackFiles(PACK, { page: 2, sort: 'size', q: 'x', my: true, wishlist: true }),
      'POST /account/ai/pack/files', { pack_id: 5, page: 2, sort: 'size', q: 'x', my: true, wishlist: true }],
    ['subscribePack', () => packService.subscribePack(PACK), 'POST /account/ai/pack/subscribe', { pack_id: 5 }],
    ['unsubscribePack', () => packService.unsubscribePack(PACK), 'POST /account/ai/pack/unsubscribe', { pack_id: 5 }],
    ['togglePackArchive', () => packService.togglePackArchive(PACK), 'POST /account/ai/pack/archive', { pack_id: 5 }],
    ['setPackFileWishlist on', () => packService.setPackFileWishlist({ id: 8 }, true), 'POST /account/ai/pack/file/wishlist', { video_id: 8 }],
    ['setPackFileWishlist off', () => packService.setPackFileWishlist({ id: 8 }, false), 'DELETE /account/ai/pack/file/wishlist', { video_id: 8 }],
    ['packCompareFrames', () => packService.packCompareFrames('set', { pack_id: 5, job_convert_file_id: 3, frames: [1, 4] }),
      'POST /account/ai/pack/compare_frames/set', { pack_id: 5, job_convert_file_id: 3, frames: [1, 4] }],
    ['fileCompareFrames', () => packService.fileCompareFrames('view', { job_convert_file_id: 3 }),
      'POST /account/jobs/ai/compare_frames/view', { job_convert_file_id: 3 }],
  ])('%s', async (_, call, route, body) => {
    const request = await sent(route, call, { body: { ...SUBSCRIPTION, is_in_wishlist: true, wishlist_total: 1 } })
    expect(request.body).toEqual(body)
    expect(request.headers.Authorization).toBe('Bearer ' + TOKEN)
  })
})

describe('answers as read', () => {
  it('keeps the packs that can be keyed, mends odd fields and zeroes missing totals', async () => {
    installFakeService(fake, {
      'POST /account/ai/pack/latest': () => ({
        body: {
          data: [{ id: 1, title: 'A', user_id: '9', compare_clips: null, files_count: '3' }, { id: 1.5 }, { title: 'no id' }],
          owned_total: 4,
        },
      }),
    })
    const answer = await packService.getPacks(FILTER, 1)
    expect(answer.data).toHaveLength(1)
    expect(answer.data[0]).toMatchObject({ id: 1, title: 'A', user_id: null, compare_clips: [], files_count: 0, is_adult: false })
    expect(answer).toMatchObject({ owned_total: 4, created_total: 0, archive_total: 0, wishlist_total: 0 })
  })

  it('keeps the upscales that can be keyed and the wishlist ids that are ids', async () => {
    installFakeService(fake, {
      'POST /account/ai/pack/files': () => ({
        body: {
          data: [{ id: 2, title: 'B', mp4_url: 7, is_current_user_owner: true }, { mp4_url: '/x.mp4' }],
          wishlist_video_ids: [2, '3', null],
        },
      }),
    })
    const answer = await packService.getPackFiles(PACK, { page: 1 })
    expect(answer.data).toEqual([
      expect.objectContaining({ id: 2, mp4_url: null, size: null, is_current_user_owner: true, is_current_user_bought: false }),
    ])
    expect(answer.wishlist_video_ids).toEqual([2])
    expect(answer.in_progress_files).toBeNull()
  })

  it.each([
    ['subscription', () => packService.subscribePack(PACK), 'POST /account/ai/pack/subscribe', 'The answer holds no subscription state.'],
    ['wishlist', () => packService.setPackFileWishlist({ id: 8 }, true), 'POST /account/ai/pack/file/wishlist', 'The answer holds no wishlist state.'],
  ])('refuses a %s answer without its new state', async (_, call, route, message) => {
    installFakeService(fake, { [route]: () => ({ body: { status: true } }) })
    await expect(call()).rejects.toThrow(message)
  })
})
