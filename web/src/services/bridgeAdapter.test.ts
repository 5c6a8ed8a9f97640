import { beforeEach, describe, expect, it, vi } from 'vitest'
import { AxiosError, AxiosHeaders } from 'axios'
import type { AxiosInstance, InternalAxiosRequestConfig, ResponseType } from 'axios'
import { bridgeAdapter } from './bridgeAdapter.ts'
import { desktopClient } from './apiClient.ts'
import { clientConfigOf, deferred, installFakeBridge, settle } from '../test-support/fakeBridge.ts'
import type { FakeBridge } from '../test-support/fakeBridge.ts'
import type { HeaderPair, HttpClientConfig } from '../types/records.ts'

const encoder = new TextEncoder()

// Serves one scripted answer through the fake HTTP bridge commands. `body` is a list of
// text or byte pieces, each read answering the piece followed by the "more" flag.
interface ScriptedAnswer {
  status?: number
  statusText?: string
  headers?: HeaderPair[]
  body?: Array<string | Uint8Array>
}

function serve(fake: FakeBridge, { status = 200, statusText = 'OK', headers = [], body = [] }: ScriptedAnswer = {}) {
  const pieces = body.map((piece) => (typeof piece === 'string' ? encoder.encode(piece) : piece))
  Object.assign(fake.commands, {
    api_url: () => fake.apiUrl ?? 'https://api.example.test',
    'plugin:http|fetch': () => 7,
    'plugin:http|fetch_send': () => ({ status, statusText, url: 'https://x', headers, rid: 8 }),
    'plugin:http|fetch_read_body': () => {
      const piece = pieces.shift()
      return piece === undefined ? Uint8Array.of(1) : Uint8Array.of(...piece, 0)
    },
    'plugin:http|fetch_cancel': () => null,
    'plugin:http|fetch_cancel_body': () => null,
  })
}

function lastClientConfig(fake: FakeBridge): HttpClientConfig {
  return clientConfigOf(fake.callsOf('plugin:http|fetch').at(-1))
}

// A request as the client hands it to its adapter.
function adapterConfig(fields: Omit<InternalAxiosRequestConfig, 'headers'>): InternalAxiosRequestConfig {
  return { ...fields, headers: new AxiosHeaders() }
}

// The error a request rejected with.
async function rejection(request: Promise<unknown>): Promise<AxiosError> {
  const error = await request.then(() => undefined, (reason: unknown) => reason)
  if (!(error instanceof AxiosError)) throw new Error('the request did not fail with an HTTP error')
  return error
}

let fake: FakeBridge
beforeEach(() => {
  fake = installFakeBridge()
  localStorage.clear()
})

describe('request forming', () => {
  it.each([
    ['a relative URL under a base ending in "/"', 'https://api.example.test/', '/api/items', undefined, 'https://api.example.test/api/items'],
    ['a relative URL under a base without "/"', 'https://api.example.test', '/api/items', undefined, 'https://api.example.test/api/items'],
    ['an absolute URL', 'https://api.example.test/', 'https://cdn.example.test/a.json', undefined, 'https://cdn.example.test/a.json'],
    ['query parameters', 'https://api.example.test', '/api/items', { page: 2, q: 'a b' }, 'https://api.example.test/api/items?page=2&q=a+b'],
  ])('%s', async (_, base, url, params, expected) => {
    serve(fake)
    fake.apiUrl = base
    await desktopClient.get(url, { params })
    expect(lastClientConfig(fake).url).toBe(expected)
    expect(fake.callsOf('api_url')).toHaveLength(url.startsWith('/') ? 1 : 0)
  })

  it('sends the method in upper case, text headers and the JSON body as bytes', async () => {
    serve(fake)
    localStorage.setItem('user', JSON.stringify({ accessToken: 'tok' }))
    await desktopClient.post('/x', { pin: '123456', id: 12n }, { headers: { Authorization: 'other', 'X-Empty': null } })
    const sent = lastClientConfig(fake)
    expect(sent.method).toBe('POST')
    const headers = Object.fromEntries(sent.headers)
    expect(headers['X-Requested-With']).toBe('XMLHttpRequest')
    expect(headers.Authorization).toBe('Bearer tok')
    expect(headers['Content-Type']).toMatch(/application\/json/)
    expect('X-Empty' in headers).toBe(false)
    expect(new TextDecoder().decode(Uint8Array.from(sent.data ?? []))).toBe('{"pin":"123456","id":12}')
  })

  it.each<[string, (client: AxiosInstance) => Promise<unknown>]>([
    ['GET', (c) => c.get('/x', { data: { a: 1 } })],
    ['HEAD', (c) => c.head('/x')],
    ['a null body', (c) => c.post('/x', null)],
  ])('sends no body for %s', async (_, send) => {
    serve(fake)
    await send(desktopClient)
    expect(lastClientConfig(fake).data).toBeNull()
  })

  it('fails when the base address cannot be had', async () => {
    serve(fake)
    fake.commands.api_url = () => {
      throw new Error('no state')
    }
    await expect(desktopClient.get('/x')).rejects.toThrow('no state')
    expect(fake.callsOf('plugin:http|fetch')).toHaveLength(0)
  })
})

describe('body reading', () => {
  it('joins the pieces before the end flag and drops bytes sent with the flag', async () => {
    serve(fake, { body: ['hel', 'lo'] })
    fake.commands['plugin:http|fetch_read_body'] = (() => {
      const answers = [Uint8Array.of(...encoder.encode('hel'), 0), Uint8Array.of(...encoder.encode('lo'), 2), Uint8Array.of(...encoder.encode('zz'), 1)]
      return () => answers.shift()
    })()
    const response = await desktopClient.get('/x')
    expect(response.data).toBe('hello')
  })

  it.each([101, 103, 204, 205, 304])('reads no body for status %i', async (status) => {
    serve(fake, { status, body: ['ignored'] })
    const response = await bridgeAdapter(adapterConfig({ url: '/x', method: 'get', validateStatus: () => true }))
    expect(response.data).toBe('')
    expect(fake.callsOf('plugin:http|fetch_read_body')).toHaveLength(0)
    expect(fake.callsOf('plugin:http|fetch_cancel_body')).toEqual([{ cmd: 'plugin:http|fetch_cancel_body', args: { rid: 8 } }])
  })

  it('resolves a 204 with empty text', async () => {
    serve(fake, { status: 204, statusText: 'No Content' })
    const response = await desktopClient.delete('/x')
    expect(response).toMatchObject({ data: '', status: 204, statusText: 'No Content' })
  })

  it.each<[ResponseType, (data: unknown) => Promise<string> | string]>([
    ['arraybuffer', (data) => (data instanceof ArrayBuffer ? new TextDecoder().decode(data) : 'not bytes')],
    ['blob', (data) => (data instanceof Blob ? data.text() : 'not a blob')],
  ])('answers raw bytes as %s', async (responseType, read) => {
    serve(fake, { body: ['{"a":', '1}'], headers: [['Content-Type', 'application/json']] })
    const response = await desktopClient.get('/x', { responseType })
    expect(await read(response.data)).toBe('{"a":1}')
  })

  it.each<[string, () => unknown, string]>([
    [
      'a failed read',
      () => {
        throw new Error('connection reset')
      },
      'connection reset',
    ],
    ['an answer that is not bytes', () => [104, 105, 0], 'not bytes'],
  ])('ends the body with the error of %s and releases it', async (_, read, error) => {
    serve(fake, { body: ['a'] })
    fake.commands['plugin:http|fetch_read_body'] = read
    await expect(desktopClient.get('/x')).rejects.toThrow(error)
    expect(fake.callsOf('plugin:http|fetch_cancel_body')).toEqual([
      { cmd: 'plugin:http|fetch_cancel_body', args: { rid: 8 } },
    ])
  })

  it('releases a streamed body that the reader stops reading', async () => {
    serve(fake, { body: ['a', 'b', 'c'] })
    const response = await desktopClient.get('/x', { responseType: 'stream' })
    const reader = response.data.getReader()
    await reader.read()
    await reader.cancel()
    expect(fake.callsOf('plugin:http|fetch_cancel_body')).toHaveLength(1)
  })
})

describe('response shape and status', () => {
  it('answers lower-case header names and the request', async () => {
    serve(fake, { status: 201, statusText: 'Created', headers: [['X-Trace', 'a1'], ['Content-Type', 'text/plain']], body: ['ok'] })
    const response = await desktopClient.put('https://api.example.test/y', 'text')
    expect(response.status).toBe(201)
    expect(response.headers['x-trace']).toBe('a1')
    expect(response.request).toEqual({ method: 'PUT', url: 'https://api.example.test/y' })
    expect(response.data).toBe('ok')
  })

  it.each([
    [404, 'ERR_BAD_REQUEST'],
    [401, 'ERR_BAD_REQUEST'],
    [302, 'ERR_BAD_REQUEST'],
    [503, 'ERR_BAD_RESPONSE'],
    [500, 'ERR_BAD_RESPONSE'],
  ])('rejects status %i with %s and the parsed body', async (status, code) => {
    serve(fake, { status, headers: [['content-type', 'application/json']], body: ['{"error":"nope"}'] })
    const error = await rejection(desktopClient.get('/x'))
    expect(error.message).toBe('Request failed with status code ' + status)
    expect(error.code).toBe(code)
    expect(error.response?.status).toBe(status)
    expect(error.response?.data).toEqual({ error: 'nope' })
  })

  it('lets the request supply its own status test', async () => {
    serve(fake, { status: 404, body: ['gone'] })
    const response = await desktopClient.get('/x', { validateStatus: (s) => s === 404 })
    expect(response.data).toBe('gone')
  })
})

describe('text and JSON', () => {
  const consoleError = () => vi.spyOn(console, 'error').mockImplementation(() => {})

  it.each<[string, HeaderPair[], string, unknown]>([
    ['JSON by content type', [['content-type', 'application/json; charset=utf-8']], ' 42 ', 42],
    ['an object without content type', [], '  {"a":[1,2]}', { a: [1, 2] }],
    ['a list without content type', [], '[1]', [1]],
    ['a NUL before the object', [], '\u0000{"a":1}', { a: 1 }],
    ['NULs spread through the text', [['content-type', 'text/html']], '<p>\u0000hi</p>', '<p>hi</p>'],
    ['a stray U+0007 inside a text value', [], '{"title":"bell\u0007here"}', { title: 'bellhere' }],
    ['HTML', [['content-type', 'text/html']], '<!doctype html><p>hi</p>', '<!doctype html><p>hi</p>'],
    ['plain text', [], 'hello', 'hello'],
  ])('%s', async (_, headers, body, expected) => {
    serve(fake, { headers, body: [body] })
    const response = await desktopClient.get('/x')
    expect(response.data).toEqual(expected)
  })

  it('keeps a body that is not JSON even after the repair as text and says so', async () => {
    const spy = consoleError()
    serve(fake, { headers: [['content-type', 'application/json']], body: ['{"a":\u0001'] })
    const response = await desktopClient.get('/broken')
    expect(response.data).toBe('{"a":')
    expect(spy).toHaveBeenCalledTimes(1)
    expect(spy.mock.calls[0]?.join(' ')).toContain('https://api.example.test/broken')
  })

  it('parses nothing for binary response types', async () => {
    serve(fake, { headers: [['content-type', 'application/json']], body: ['{}'] })
    const response = await desktopClient.get('/x', { responseType: 'arraybuffer' })
    expect(response.data).toBeInstanceOf(ArrayBuffer)
  })
})

describe('abort and time-out', () => {
  it('fails an already aborted request without asking the bridge', async () => {
    serve(fake)
    const abort = new AbortController()
    abort.abort()
    await expect(bridgeAdapter(adapterConfig({ url: 'https://x/', method: 'get', signal: abort.signal }))).rejects.toThrow(
      'Request cancelled',
    )
    expect(fake.callsOf('plugin:http|fetch')).toHaveLength(0)
  })

  it('cancels once the request id is known when aborted before the bridge answered', async () => {
    serve(fake)
    const rid = deferred()
    fake.commands['plugin:http|fetch'] = () => rid.promise
    const abort = new AbortController()
    const pending = bridgeAdapter(adapterConfig({ url: 'https://x/', method: 'get', signal: abort.signal }))
    await settle()
    abort.abort()
    rid.resolve(31)
    await expect(pending).rejects.toThrow('Request cancelled')
    expect(fake.callsOf('plugin:http|fetch_cancel')).toEqual([{ cmd: 'plugin:http|fetch_cancel', args: { rid: 31 } }])
    expect(fake.callsOf('plugin:http|fetch_send')).toHaveLength(0)
  })

  it('cancels a request aborted while waiting for the answer', async () => {
    serve(fake)
    const answer = deferred()
    fake.commands['plugin:http|fetch_send'] = () => answer.promise
    const abort = new AbortController()
    const pending = bridgeAdapter(adapterConfig({ url: 'https://x/', method: 'get', signal: abort.signal }))
    await settle()
    abort.abort()
    await expect(pending).rejects.toThrow('Request cancelled')
    expect(fake.callsOf('plugin:http|fetch_cancel')).toEqual([{ cmd: 'plugin:http|fetch_cancel', args: { rid: 7 } }])
  })

  it('aborts when the time-out runs out', async () => {
    vi.useFakeTimers()
    try {
      serve(fake)
      fake.commands['plugin:http|fetch_send'] = () => new Promise(() => {})
      const pending = bridgeAdapter(adapterConfig({ url: 'https://x/', method: 'get', timeout: 5000 })).then(
        () => undefined,
        (error: unknown) => error,
      )
      await vi.advanceTimersByTimeAsync(5000)
      const error = await pending
      expect(error instanceof Error && error.message).toBe('Request cancelled')
      expect(fake.callsOf('plugin:http|fetch_cancel')).toHaveLength(1)
    } finally {
      vi.useRealTimers()
    }
  })

  it('clears the timer when the request ends', async () => {
    vi.useFakeTimers()
    try {
      serve(fake, { body: ['ok'] })
      await bridgeAdapter(adapterConfig({ url: 'https://x/', method: 'get', timeout: 5000 }))
      expect(vi.getTimerCount()).toBe(0)
    } finally {
      vi.useRealTimers()
    }
  })
})
