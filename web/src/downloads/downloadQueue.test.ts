import { describe, expect, it, vi } from 'vitest'
import type { DownloadJobProgress } from '../types/records.ts'
import { deferred } from '../test-support/fakeBridge.ts'

async function freshQueue() {
  vi.resetModules()
  const queue = await import('./downloadQueue.ts')
  const { installFakeBridge } = await import('../test-support/fakeBridge.ts')
  return { queue, installFakeBridge }
}

describe('ensureDownloadListeners', () => {
  it('subscribes once and hands payloads of the right shape to the handlers', async () => {
    const { queue, installFakeBridge } = await freshQueue()
    const fake = installFakeBridge({ commands: { 'plugin:event|listen': () => null } })
    await Promise.all([queue.ensureDownloadListeners(), queue.ensureDownloadListeners()])
    expect(fake.callsOf('plugin:event|listen')).toHaveLength(4)
    const handler = vi.fn()
    queue.downloadEventHandlers.DOWNLOAD_JOB_FINISHED = handler
    const finished: DownloadJobProgress = {
      download_id: { job_id: 5, file_id: 12 },
      total_files_count: 1,
      downloaded_files_count: 1,
      percentage: 100,
      total_files_size: 2048,
    }
    fake.emit('DOWNLOAD_JOB_FINISHED', finished)
    fake.emit('DOWNLOAD_JOB_FINISHED', { download_id: 5 })
    fake.emit('DOWNLOAD_JOB_FINISHED', { ...finished, download_id: '5' })
    expect(handler.mock.calls).toEqual([[finished]])
  })

  it('tries again after a failed subscription', async () => {
    const { queue, installFakeBridge } = await freshQueue()
    let refuse = true
    const fake = installFakeBridge({
      commands: {
        'plugin:event|listen': ({ event }) =>
          refuse && event === 'DOWNLOAD_JOB_FINISHED' ? Promise.reject(new Error('denied')) : null,
        'plugin:event|unlisten': () => null,
      },
    })
    await expect(queue.ensureDownloadListeners()).rejects.toThrow('denied')
    expect(fake.listeners.size).toBe(0)
    refuse = false
    await queue.ensureDownloadListeners()
    expect(fake.listeners.size).toBe(4)
  })
})

describe('downloadsBusy', () => {
  it('holds while queue work runs', async () => {
    const { queue } = await freshQueue()
    const done = deferred<void>()
    const work = queue.trackDownloadWork(() => done.promise)
    expect(queue.downloadsBusy.value).toBe(true)
    done.resolve()
    await work
    expect(queue.downloadsBusy.value).toBe(false)
  })
})
