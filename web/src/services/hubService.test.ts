import { beforeEach, describe, expect, it } from 'vitest'
import hubService from './hubService.ts'
import { installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.ts'
import type { FakeBridge, ServiceAnswer } from '../test-support/fakeBridge.ts'

const TOKEN = makeToken({ sub: '7' })

let fake: FakeBridge
beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: TOKEN }))
  fake = installFakeBridge()
})

function serve(route: string, answer: ServiceAnswer) {
  return installFakeService(fake, { [route]: () => answer })
}

describe('Hub calls', () => {
  it.each([
    ['getHubConnections', () => hubService.getHubConnections(), 'POST /hub/connections', {}],
    ['getHubConnectionFiles of files', () => hubService.getHubConnectionFiles(4, { parentId: 'p1', cursor: 'c2' }),
      'GET /hub/connection/4/files?parent_id=p1&limit=50&cursor=c2', undefined],
    ['getHubConnectionFiles of folders', () => hubService.getHubConnectionFiles(4, { q: 'a b', folders: true }),
      'GET /hub/connection/4/files?q=a+b&limit=200', undefined],
    ['getHubJobs', () => hubService.getHubJobs(), 'POST /hub/jobs', { include_completed: true }],
    ['getHubConversations', () => hubService.getHubConversations('upscale'), 'GET /hub/conversations?scope=upscale', undefined],
  ])('%s', async (_, call, route, body) => {
    const seen = serve(route, { body: { data: [] } })
    await call()
    expect(seen).toHaveLength(1)
    expect(seen[0]?.body).toEqual(body)
    expect(seen[0]?.headers.Authorization).toBe('Bearer ' + TOKEN)
  })
})

describe('answers as read', () => {
  it('keeps the listing entries that have an id and ends the listing without a cursor', async () => {
    serve('GET /hub/connection/4/files?limit=50', {
      body: { data: [{ id: 'f1', name: 'a' }, { id: '' }, { name: 'no id' }, { id: 7 }], has_more: true, next_cursor: null },
    })
    expect(await hubService.getHubConnectionFiles(4)).toEqual({
      data: [{ id: 'f1', name: 'a' }, { id: 7 }],
      total: 2,
      next_cursor: null,
      has_more: false,
    })
  })

  it('mends the conversations and keeps the connections and copy jobs with an id', async () => {
    installFakeService(fake, {
      'GET /hub/conversations?scope=upscale': () => ({
        body: [{ upscale_pack_id: 3, messages_total: 'x', participants: 2 }, 'bad', { upscale_pack_id: '3', participants: {} }],
      }),
      'POST /hub/connections': () => ({ body: { data: [{ id: 1 }, { id: '1' }] } }),
      'POST /hub/jobs': () => ({ body: { data: [{ id: 2, status: 'done' }, null] } }),
    })
    expect(await hubService.getHubConversations('upscale')).toEqual([
      { upscale_pack_id: 3, last_message_at: null, messages_total: 0, participants: 2, buyer: null, seller: null },
      { upscale_pack_id: null, last_message_at: null, messages_total: 0, participants: [], buyer: null, seller: null },
    ])
    expect(await hubService.getHubConnections()).toEqual([{ id: 1 }])
    expect(await hubService.getHubJobs()).toEqual([{ id: 2, status: 'done' }])
  })
})
