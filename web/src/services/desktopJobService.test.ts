import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  generateDownloadLinks,
  generateDownloadLinksByJobId,
  generateDownloadLinksFormData,
  hopAvailability,
  startHop,
} from './desktopJobService.ts'
import { installFakeBridge, installFakeService } from '../test-support/fakeBridge.ts'
import type { SeenRequest } from '../test-support/fakeBridge.ts'

const HOP_URL = 'hop:' + 'a'.repeat(43)

describe('desktop job service', () => {
  let seen: SeenRequest[]
  beforeEach(() => {
    localStorage.clear()
    const fake = installFakeBridge()
    seen = installFakeService(fake, {
      'POST /api/jobs/links': () => ({
        body: {
          data: [
            { id: 1, path: '', filename: 'a.mkv', size: 10, url: '/api/jobs/s3-download/1?sig=x' },
            { id: 2, path: 'Show', filename: 'b.mkv', size: 20, url: 'https://storage.example.test/b.mkv' },
          ],
          total_files_size: 30,
        },
      }),
      'POST /api/jobs/hop/start': () => ({
        body: { data: [{ id: 3, path: '', filename: 'c.mkv', size: 5, url: '/not-resolved' }], total_files_size: 5 },
      }),
      'POST /api/jobs/hop/available': () => ({ body: { available: true } }),
    }, { apiUrl: 'https://api.example.test/base' })
  })
  afterEach(() => vi.useRealTimers())

  it('makes path addresses absolute under the API origin and leaves others', async () => {
    const answer = await generateDownloadLinks({ id: 7n })
    expect(answer.data.map((file) => file.url)).toEqual([
      'https://api.example.test/api/jobs/s3-download/1?sig=x',
      'https://storage.example.test/b.mkv',
    ])
    expect(seen[0]).toMatchObject({ path: '/api/jobs/links', body: { id: 7, prefer_s3: true } })
    await generateDownloadLinksByJobId(8n, { size_gt: 100 })
    expect(seen[1]?.body).toEqual({ id: 8, filter: { size_gt: 100 }, prefer_s3: true })
  })

  it('sends the file id of a HOP start only when given and keeps its addresses', async () => {
    const answer = await startHop(7n, -4n)
    await startHop(7n)
    expect(seen.map((request) => request.body)).toEqual([{ id: 7, file_id: -4 }, { id: 7 }])
    expect(answer.data[0]?.url).toBe('/not-resolved')
  })

  it('builds the links body without a filter when none is given', () => {
    expect(generateDownloadLinksFormData({ id: 5 }, { size_gt: null })).toEqual({ id: 5, prefer_s3: true })
  })

  it('rejects an answer of another shape', async () => {
    installFakeService(installFakeBridge(), { 'POST /api/jobs/hop/start': () => ({ body: { data: [{ id: 1, url: HOP_URL }] } }) })
    await expect(startHop(1)).rejects.toThrow('Unexpected answer')
  })

  it('asks for HOP availability once a minute for one user at a time', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(1_000_000)
    const availability = () => seen.filter((request) => request.path === '/api/jobs/hop/available').length
    await expect(hopAvailability('u1')).resolves.toEqual({ available: true })
    vi.setSystemTime(1_059_999)
    await hopAvailability('u1')
    expect(availability()).toBe(1)
    await hopAvailability('u2')
    expect(availability()).toBe(2)
    await hopAvailability('u1')
    expect(availability()).toBe(3)
    vi.setSystemTime(1_200_000)
    await hopAvailability('u1')
    expect(availability()).toBe(4)
  })

  it('keeps a failed availability answer until it expires', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(5_000_000)
    let status = 503
    const fake = installFakeBridge()
    const requests = installFakeService(fake, { 'POST /api/jobs/hop/available': () => ({ status, body: { available: true } }) })
    await expect(hopAvailability('u9')).rejects.toThrow('503')
    status = 200
    await expect(hopAvailability('u9')).rejects.toThrow('503')
    vi.setSystemTime(5_060_000)
    await expect(hopAvailability('u9')).resolves.toEqual({ available: true })
    expect(requests).toHaveLength(2)
  })
})
