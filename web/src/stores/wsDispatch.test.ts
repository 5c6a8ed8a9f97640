import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createEmitter } from '../emitter.ts'
import type { AppEmitter } from '../emitter.ts'
import { dispatchLiveMessage } from './wsDispatch.ts'

let bus: AppEmitter
let seen: Array<[string, unknown]>

beforeEach(() => {
  bus = createEmitter()
  seen = []
  bus.on('*', (name, payload) => seen.push([String(name), payload]))
})

describe('dispatchLiveMessage', () => {
  it.each([
    ['a job', { job: { data: { id: 1 } } }, 'ws:job', { id: 1 }],
    ['Plex progress', { plex_upload: { data: { job_id: 2, percent: 40 } } }, 'ws:plex-upload', { job_id: 2, percent: 40 }],
    ['a bucket scan by its connection', { hub_scan_bucket: { connection_id: 5, data: 'x' } }, 'ws:hub-scan', 5],
    ['badges by their own field', { badges: { badges: [1] } }, 'ws:badges', [1]],
    ['the first key of the table when several are present', { plex: { data: 'p' }, job: { data: 'j' } }, 'ws:job', 'j'],
  ])('publishes %s', (_case, command, event, payload) => {
    dispatchLiveMessage(bus, JSON.stringify({ command }))
    expect(seen).toEqual([
      ['ws:message', { command }],
      [event, payload],
    ])
  })

  it.each([
    ['an unknown key', '{"command":{"weather":{}}}', 'log', 'Unknown command:', 1],
    ['text that is no JSON', 'hello', 'error', 'Failed to parse WebSocket message:', 0],
    ['a known key without an object', '{"command":{"job":null}}', 'error', 'Failed to parse WebSocket message:', 1],
  ] as const)('logs %s', (_case, text, channel, line, published) => {
    const spy = vi.spyOn(console, channel).mockImplementation(() => {})
    dispatchLiveMessage(bus, text)
    expect(spy.mock.calls[0]?.[0]).toBe(line)
    expect(seen.map(([name]) => name)).toEqual(published ? ['ws:message'] : [])
  })
})
