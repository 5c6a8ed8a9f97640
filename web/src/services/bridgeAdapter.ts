// The API client's transport in the desktop program: every request leaves through the
// native HTTP bridge, so the service sees the program, not the web view.
import axios, { AxiosError, AxiosHeaders } from 'axios'
import type { AxiosResponse, InternalAxiosRequestConfig, ResponseType } from 'axios'
import { invoke } from '../native/bridge.ts'
import { bridgeFetch } from '../native/httpFetch.ts'
import type { BridgeResponse } from '../native/httpFetch.ts'
import type { HeaderPair } from '../types/records.ts'
import { cleanResponseData } from './responseText.ts'

type BodyData = ReadableStream<Uint8Array> | ArrayBuffer | Blob | string | null

async function fullUrl(config: InternalAxiosRequestConfig): Promise<string> {
  const url = axios.getUri(config)
  if (!url.startsWith('/')) return url
  let base = String(await invoke('api_url'))
  if (base.endsWith('/')) base = base.slice(0, -1)
  return base + url
}

function headerPairs(config: InternalAxiosRequestConfig): HeaderPair[] {
  const pairs: HeaderPair[] = []
  const headers = AxiosHeaders.from(config.headers ?? {})
  for (const [name, value] of Object.entries(headers.toJSON())) {
    if (value === null || value === undefined) continue
    pairs.push([name, String(value)])
  }
  return pairs
}

async function bodyBytes(data: unknown, pairs: HeaderPair[]): Promise<Uint8Array | null> {
  if (data === undefined || data === null) return null
  if (typeof data === 'string') return new TextEncoder().encode(data)
  if (data instanceof Uint8Array) return data
  if (data instanceof ArrayBuffer) return new Uint8Array(data)
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
  // Form data, blobs and search parameters: let the platform serialise them, and keep the
  // content type it chose (a multipart boundary) unless the caller set one.
  const request = new Request('http://body.invalid/', { method: 'POST', body: asRequestBody(data) })
  const type = request.headers.get('content-type')
  if (type && !pairs.some(([name]) => name.toLowerCase() === 'content-type')) {
    pairs.push(['Content-Type', type])
  }
  return new Uint8Array(await request.arrayBuffer())
}

// What a request body can be once it is not text or bytes: form data, a blob, search parameters.
function asRequestBody(data: unknown): BodyInit | null {
  if (data instanceof FormData || data instanceof Blob || data instanceof URLSearchParams) return data
  if (data instanceof ReadableStream) return data
  // Anything else is written as its text, as the platform does with a value of another kind.
  return String(data)
}

async function readBody(
  body: ReadableStream<Uint8Array> | null,
  responseType: ResponseType | undefined,
): Promise<BodyData> {
  if (responseType === 'stream') return body
  if (body === null) {
    if (responseType === 'arraybuffer') return new ArrayBuffer(0)
    if (responseType === 'blob') return new Blob([])
    return ''
  }
  const response = new Response(body)
  if (responseType === 'arraybuffer') return response.arrayBuffer()
  if (responseType === 'blob') return response.blob()
  return response.text()
}

function passesStatusTest(config: InternalAxiosRequestConfig, status: number): boolean {
  const test = config.validateStatus
  if (test === null) return true
  if (typeof test === 'function') return test(status)
  return status >= 200 && status <= 299
}

export async function bridgeAdapter(config: InternalAxiosRequestConfig): Promise<AxiosResponse<unknown>> {
  const url = await fullUrl(config)
  const method = (config.method ?? 'get').toUpperCase()
  const headers = headerPairs(config)

  const abort = new AbortController()
  const callerSignal = config.signal
  const onCallerAbort = () => abort.abort()
  if (callerSignal?.aborted) abort.abort()
  callerSignal?.addEventListener?.('abort', onCallerAbort, { once: true })
  config.cancelToken?.promise.then(() => abort.abort())
  const timeout = config.timeout ?? 0
  const timer = timeout > 0 ? setTimeout(() => abort.abort(), timeout) : null

  const request = { method, url }
  let answer: BridgeResponse
  let data: BodyData
  try {
    const body =
      method === 'GET' || method === 'HEAD' ? null : await bodyBytes(config.data, headers)
    answer = await bridgeFetch({ method, url, headers, body, signal: abort.signal })
    data = await readBody(answer.body, config.responseType)
  } finally {
    if (timer !== null) clearTimeout(timer)
    callerSignal?.removeEventListener?.('abort', onCallerAbort)
  }

  const responseHeaders = new AxiosHeaders()
  for (const [name, value] of answer.headers) responseHeaders.set(name.toLowerCase(), value)
  const response: AxiosResponse<unknown> = {
    data,
    status: answer.status,
    statusText: answer.statusText,
    headers: responseHeaders,
    config,
    request,
  }
  response.data = cleanResponseData(response)

  if (passesStatusTest(config, response.status)) return response
  throw new AxiosError(
    'Request failed with status code ' + response.status,
    response.status >= 500 ? AxiosError.ERR_BAD_RESPONSE : AxiosError.ERR_BAD_REQUEST,
    config,
    request,
    response,
  )
}
