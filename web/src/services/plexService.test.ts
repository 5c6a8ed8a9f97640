import { beforeEach, describe, expect, it } from 'vitest'
import plexService from './plexService.ts'
import { installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.ts'
import type { FakeBridge } from '../test-support/fakeBridge.ts'

const TOKEN = makeToken({ sub: '7' })

let fake: FakeBridge
beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: TOKEN }))
  fake = installFakeBridge()
})

describe('Plex calls', () => {
  it.each([
    ['getPlexInfo', () => plexService.getPlexInfo(), 'POST /account/plex/info', { data: { invited: true } }, { data: { invited: true } }],
    ['getPlexInfo of another shape', () => plexService.getPlexInfo(), 'POST /account/plex/info', { data: [] }, { data: null }],
    ['getPlexOrders', () => plexService.getPlexOrders(), 'POST /api/plex/orders', { data: [{ id: 1 }, 'x', null] }, [{ id: 1 }]],
    ['getPlexOrders of another shape', () => plexService.getPlexOrders(), 'POST /api/plex/orders', { data: { id: 1 } }, []],
  ])('%s', async (_, call, route, body, expected) => {
    const seen = installFakeService(fake, { [route]: () => ({ body }) })
    expect(await call()).toEqual(expected)
    expect(seen).toHaveLength(1)
    expect(seen[0]?.body).toEqual({})
    expect(seen[0]?.headers.Authorization).toBe('Bearer ' + TOKEN)
  })
})
