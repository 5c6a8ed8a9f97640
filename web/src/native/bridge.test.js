import { describe, expect, it, vi } from 'vitest'
import { Channel, listen } from './bridge.js'
import { installFakeBridge } from '../test-support/fakeBridge.js'

describe('Channel', () => {
  it('hands messages over in number order and closes after the end marker', () => {
    const fake = installFakeBridge()
    const channel = new Channel()
    const seen = []
    channel.onmessage = (message) => seen.push(message)
    fake.fire(channel.id, { index: 1, message: 'b' })
    fake.fire(channel.id, { index: 3, end: true })
    expect(seen).toEqual([])
    fake.fire(channel.id, { index: 0, message: 'a' })
    expect(seen).toEqual(['a', 'b'])
    expect(fake.callbacks.has(channel.id)).toBe(true)
    fake.fire(channel.id, { index: 2, message: 'c' })
    expect(seen).toEqual(['a', 'b', 'c'])
    expect(fake.callbacks.has(channel.id)).toBe(false)
  })

  it('goes on after a handler throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const fake = installFakeBridge()
    const channel = new Channel()
    const seen = []
    channel.onmessage = (message) => {
      seen.push(message)
      if (message === 'a') throw new Error('handler bug')
    }
    fake.fire(channel.id, { index: 0, message: 'a' })
    fake.fire(channel.id, { index: 1, message: 'b' })
    expect(seen).toEqual(['a', 'b'])
  })

  it('travels as a command argument in the form of the bridge', () => {
    installFakeBridge()
    const channel = new Channel()
    expect(JSON.parse(JSON.stringify({ onEvent: channel }))).toEqual({ onEvent: { channel: channel.id } })
  })
})

describe('listen', () => {
  it('registers with the event plugin and unlistens with its id', async () => {
    const fake = installFakeBridge({ commands: { 'plugin:event|listen': () => 17, 'plugin:event|unlisten': () => null } })
    const payloads = []
    const unlisten = await listen('DOWNLOAD_JOB_FINISHED', (event) => payloads.push(event.payload))
    const { handler } = fake.callsOf('plugin:event|listen')[0].args
    fake.fire(handler, { event: 'DOWNLOAD_JOB_FINISHED', payload: { download_id: 3 } })
    expect(payloads).toEqual([{ download_id: 3 }])
    await unlisten()
    expect(fake.callsOf('plugin:event|unlisten')[0].args).toEqual({ event: 'DOWNLOAD_JOB_FINISHED', eventId: 17 })
    expect(fake.callbacks.has(handler)).toBe(false)
  })

  it('drops its callback when the subscription fails', async () => {
    const fake = installFakeBridge({ commands: { 'plugin:event|listen': () => Promise.reject(new Error('denied')) } })
    await expect(listen('X', () => {})).rejects.toThrow('denied')
    expect(fake.callbacks.size).toBe(0)
  })
})
