// The API client's transport in the desktop program: every request leaves through the
// native HTTP bridge, so the service sees the program, not the web view.
import axios, { AxiosError, AxiosHeaders } from 'axios'
import { invoke } from '../native/bridge.js'
import { bridgeFetch } from '../native/httpFetch.js'
import { cleanResponseData } from './responseText.js'

async function fullUrl(config) {
  const url = axios.getUri(config)
  if (!url.startsWith('/')) return url
  let base = String(await invoke('api_url'))
  if (base.endsWith('/')) base = base.slice(0, -1)
  return base + url
}

function headerPairs(config) {
  const pairs = []
  const headers = AxiosHeaders.from(config.headers ?? {})
  for (const [name, value] of Object.entries(headers.toJSON())) {
    if (value === null || value === undefined) continue
    pairs.push([name, String(value)])
  }
  return pairs
}

async function bodyBytes(data, pairs) {
  if (data === undefined || data === null) return null
  if (typeof data === 'string') return new TextEncoder().encode(data)
  if (data instanceof Uint8Array) return data
  if (data instanceof ArrayBuffer) return new Uint8Array(data)
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
  // Form data, blobs and search parameters: let the platform serialise them, and keep the
  // content type it chose (a multipart boundary) unless the caller set one.
  const request = new Request('http://body.invalid/', { method: 'POST', body: data })
  const type = request.headers.get('content-type')
  if (type && !pairs.some(([name]) => name.toLowerCase() === 'content-type')) {
    pairs.push(['Content-Type', type])
  }
  return new Uint8Array(await request.arrayBuffer())
}

async function readBody(body, responseType) {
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

function passesStatusTest(config, status) {
  const test = config.validateStatus
  if (test === null) return true
  if (typeof test === 'function') return test(status)
  return status >= 200 && status <= 299
}

export async function bridgeAdapter(config) {
  const url = await fullUrl(config)
  const method = (config.method ?? 'get').toUpperCase()
  const headers = headerPairs(config)

  const abort = new AbortController()
  const callerSignal = config.signal
  const onCallerAbort = () => abort.abort()
  if (callerSignal?.aborted) abort.abort()
  callerSignal?.addEventListener?.('abort', onCallerAbort, { once: true })
  config.cancelToken?.promise.then(() => abort.abort())
  const timer = config.timeout > 0 ? setTimeout(() => abort.abort(), config.timeout) : null

  const request = { method, url }
  let answer
  let data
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
  const response = {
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
