import { describe, expect, it, vi } from 'vitest'

async function freshQueue() {
  vi.resetModules()
  const queue = await import('./downloadQueue.js')
  const { installFakeBridge } = await import('../test-support/fakeBridge.js')
  return { queue, installFakeBridge }
}

describe('ensureDownloadListeners', () => {
  it('subscribes once and hands payloads to the handlers', async () => {
    const { queue, installFakeBridge } = await freshQueue()
    const fake = installFakeBridge({ commands: { 'plugin:event|listen': () => null } })
    await Promise.all([queue.ensureDownloadListeners(), queue.ensureDownloadListeners()])
    expect(fake.callsOf('plugin:event|listen')).toHaveLength(4)
    const handler = vi.fn()
    queue.downloadEventHandlers.DOWNLOAD_JOB_FINISHED = handler
    fake.emit('DOWNLOAD_JOB_FINISHED', { download_id: 5 })
    expect(handler).toHaveBeenCalledWith({ download_id: 5 })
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
    let finish
    const work = queue.trackDownloadWork(() => new Promise((resolve) => (finish = resolve)))
    expect(queue.downloadsBusy.value).toBe(true)
    finish()
    await work
    expect(queue.downloadsBusy.value).toBe(false)
  })
})
