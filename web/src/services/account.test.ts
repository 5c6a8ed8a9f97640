import { beforeEach, describe, expect, it } from 'vitest'
import accountService from './account.ts'
import { installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.ts'
import type { FakeBridge } from '../test-support/fakeBridge.ts'

const TOKEN = makeToken({ sub: '7' })

let fake: FakeBridge
beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: TOKEN }))
  fake = installFakeBridge()
})

describe('account calls', () => {
  it.each([
    ['singByPin', () => accountService.singByPin('1234'), 'POST /api/account/sing_by_pin', { pin: '1234' }],
    ['fetchUsage', () => accountService.fetchUsage(), 'POST /account/usage', {}],
    ['fetchBadges', () => accountService.fetchBadges(), 'POST /account/badges', {}],
    ['fetchBalance', () => accountService.fetchBalance(), 'POST /account/balance', {}],
    ['fetchFeatureWidgets', () => accountService.fetchFeatureWidgets(), 'POST /account/feature_widgets', {}],
    ['fetchNotificationPreferences', () => accountService.fetchNotificationPreferences(),
      'POST /account/preferences/notifications', {}],
    ['saveNotificationPreferences', () => accountService.saveNotificationPreferences(['EmailJobs', 'EmailAiEnhance']),
      'PUT /account/preferences/notifications', { preferences: ['EmailJobs', 'EmailAiEnhance'] }],
    ['fetchAppInfo', () => accountService.fetchAppInfo(), 'GET /api/app/latest.json', undefined],
  ])('%s', async (_, call, route, body) => {
    const seen = installFakeService(fake, { [route]: () => ({ body: {} }) })
    await call()
    expect(seen).toHaveLength(1)
    expect(seen[0]?.body).toEqual(body)
    expect(seen[0]?.headers.Authorization).toBe('Bearer ' + TOKEN)
  })
})

describe('fetchFeatureWidgets', () => {
  it.each([
    ['under data', { data: [{ feature_key: 'a', is_dismissed: true }, { feature_key: 3 }, { feature_key: 'b', is_dismissed: 'no' }] }],
    ['as a bare list', [{ feature_key: 'a', is_dismissed: true }, null, { feature_key: 'b' }]],
  ])('keeps the hints with a key %s', async (_, body) => {
    installFakeService(fake, { 'POST /account/feature_widgets': () => ({ body }) })
    expect(await accountService.fetchFeatureWidgets()).toEqual([
      expect.objectContaining({ feature_key: 'a', is_dismissed: true }),
      expect.objectContaining({ feature_key: 'b', is_dismissed: false }),
    ])
  })
})
