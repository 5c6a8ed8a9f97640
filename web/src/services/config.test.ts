import { beforeEach, describe, expect, it, vi } from 'vitest'
import { getApiUrl, getWs, resolveUrl, rewriteLoopbackWs } from './config.ts'
import { clientConfigOf, installFakeBridge } from '../test-support/fakeBridge.ts'
import type { FakeBridge } from '../test-support/fakeBridge.ts'
import { isRecord } from '../types/guards.ts'

function serveConfig(fake: FakeBridge, apiUrl: string, ws: string) {
  const body = new TextEncoder().encode(JSON.stringify({ ws }))
  let sent = false
  Object.assign(fake.commands, {
    api_url: () => apiUrl,
    'plugin:http|fetch': () => 1,
    'plugin:http|fetch_send': () => ({ status: 200, statusText: 'OK', headers: [['content-type', 'application/json']], rid: 2 }),
    'plugin:http|fetch_read_body': () => {
      if (sent) return Uint8Array.of(1)
      sent = true
      return Uint8Array.of(...body, 0)
    },
  })
}

beforeEach(() => localStorage.clear())

describe('getApiUrl and resolveUrl', () => {
  it('join the base and the path as they are', async () => {
    installFakeBridge({ commands: { api_url: () => 'https://api.example.test/' } })
    expect(await getApiUrl('/config')).toBe('https://api.example.test//config')
    expect(await resolveUrl('/x')).toBe('https://api.example.test//config/x')
  })

  it('use page paths on the website', async () => {
    installFakeBridge({ desktop: false })
    expect(await getApiUrl('/config')).toBe('/config')
  })

  it('answer no address when the base cannot be had', async () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {})
    installFakeBridge({ commands: { api_url: () => Promise.reject(new Error('gone')) } })
    expect(await getApiUrl('/config')).toBeUndefined()
    expect(spy.mock.calls[0]?.[0]).toBe('Failed to fetch API URL:')
  })
})

describe('getWs', () => {
  it.each([
    ['loopback http with a localhost socket', 'http://127.0.0.1:8080', 'ws://localhost:9000/ws', 'ws://127.0.0.1:9000/ws'],
    ['loopback http with a *.localhost socket', 'http://localhost:8080', 'ws://api.kelvoran.localhost:9000/ws', 'ws://localhost:9000/ws'],
    ['loopback http on [::1]', 'http://[::1]:8080', 'ws://127.0.0.1:9/s', 'ws://[::1]:9/s'],
    ['https configuration', 'https://127.0.0.1:8080', 'ws://localhost:9000/ws', 'ws://localhost:9000/ws'],
    ['a public host', 'http://api.example.test', 'ws://localhost:9000/ws', 'ws://localhost:9000/ws'],
    ['a wss socket', 'http://127.0.0.1:8080', 'wss://localhost:9000/ws', 'wss://localhost:9000/ws'],
    ['a socket on another host', 'http://127.0.0.1:8080', 'ws://ws.example.test/ws', 'ws://ws.example.test/ws'],
    ['a socket address that does not parse', 'http://127.0.0.1:8080', 'not a url', 'not a url'],
  ])('%s', async (_, apiUrl, ws, expected) => {
    const fake = installFakeBridge()
    serveConfig(fake, apiUrl, ws)
    localStorage.setItem('user', JSON.stringify({ accessToken: 't' }))
    const response = await getWs()
    expect(isRecord(response.data) && response.data.ws).toBe(expected)
    const sent = clientConfigOf(fake.callsOf('plugin:http|fetch')[0])
    expect(sent.method).toBe('POST')
    expect(sent.url).toBe(apiUrl + '/config')
    expect(new TextDecoder().decode(Uint8Array.from(sent.data ?? []))).toBe('{}')
    expect(Object.fromEntries(sent.headers).Authorization).toBe('Bearer t')
  })

  it('leaves a configuration address that does not parse alone', () => {
    expect(rewriteLoopbackWs('nope', 'ws://localhost:1/')).toBe('ws://localhost:1/')
  })
})
