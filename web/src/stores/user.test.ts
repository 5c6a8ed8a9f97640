import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useUserStore } from './user.ts'
import { installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.ts'
import type { FakeBridge } from '../test-support/fakeBridge.ts'

const STORED = makeToken({ sub: '7', roles: ['ADMIN'] })
const FRESH = makeToken({ sub: '7', roles: [] })

let fake: FakeBridge
beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  fake = installFakeBridge()
  localStorage.setItem('user', JSON.stringify({ accessToken: STORED }))
})

describe('fetchUsage through init', () => {
  it.each([
    ['a usage answer with a new token', { body: { data: { disk: { user: { id: 9 } } }, jwt: FRESH } }, FRESH, true],
    ['a usage answer without token', { body: { data: { disk: {} } } }, STORED, true],
    ['a 401', { status: 401, body: {} }, null, false],
    ['a 403', { status: 403, body: {} }, null, false],
    ['a 400', { status: 400, body: {} }, null, false],
    ['a 500', { status: 500, body: {} }, STORED, true],
  ])('%s', async (_, answer, jwt, keepsRecord) => {
    const seen = installFakeService(fake, { 'POST /account/usage': () => answer })
    const store = useUserStore()
    await store.init()
    expect(seen[0]?.headers.Authorization).toBe('Bearer ' + STORED)
    expect(store.jwt).toBe(jwt)
    expect(store.loading).toBe(false)
    expect(localStorage.getItem('user') !== null).toBe(keepsRecord)
    // The stored record never takes the usage answer's token.
    if (keepsRecord) expect(JSON.parse(localStorage.getItem('user') ?? 'null').accessToken).toBe(STORED)
  })
})

describe('getters', () => {
  it('read the user id from the usage record, else from the token', async () => {
    installFakeService(fake, { 'POST /account/usage': () => ({ body: { data: { disk: { user: { id: 9 } } } } }) })
    const store = useUserStore()
    store.jwt = STORED
    expect(store.currentUserId).toBe('7')
    expect(store.isAdmin).toBe(true)
    await store.fetchUsage()
    expect(store.currentUserId).toBe(9)
    expect(await store.resolveCurrentUserId()).toBe('9')
  })

  it('give no user and no role for a token that does not decode', () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {})
    const store = useUserStore()
    store.jwt = 'not.a-token'
    expect(store.currentUserId).toBeNull()
    expect(store.isAdmin).toBe(false)
    expect(spy.mock.calls[0]?.[0]).toBe('Invalid JWT token:')
  })
})

describe('fetchBadges', () => {
  it('runs one request at a time and reads badges by type', async () => {
    const seen = installFakeService(fake, {
      'POST /account/badges': () => ({ body: { notifications: [{ notification_type: 'done', job_id: 3 }] } }),
    })
    const store = useUserStore()
    await Promise.all([store.fetchBadges(), store.fetchBadges()])
    expect(seen).toHaveLength(1)
    expect(store.loadingBadges).toBe(false)
    expect(store.isBadgePresent('done')).toBe(true)
    expect(store.isJobBadgePresent({ id: 3 }, 'done')).toBe(true)
    expect(store.badgeCount(['done', 'other'])).toBe(1)
  })
})

describe('fetchBalance', () => {
  it('reads the balance and its types', async () => {
    installFakeService(fake, { 'POST /account/balance': () => ({ body: { balance: 12.5, types: ['ai'] } }) })
    const store = useUserStore()
    await store.fetchBalance()
    expect(store.balance).toBe(12.5)
    expect(store.balance_types).toEqual(['ai'])
  })
})
