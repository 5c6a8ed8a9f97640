// Requests through the desktop program's HTTP bridge: the native side opens the connection,
// the page reads the answer's body piece by piece.
import { invoke } from './bridge.ts'
import { isHttpFetchAnswer } from '../types/guards.ts'
import type { HeaderPair, HttpClientConfig } from '../types/records.ts'

export const REQUEST_CANCELLED = 'Request cancelled'

// Statuses whose answers carry no body.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304])

function cancelled(): Error {
  return new Error(REQUEST_CANCELLED)
}

function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason))
}

function toBytes(answer: unknown): Uint8Array {
  if (answer instanceof Uint8Array) return answer
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer)
  if (ArrayBuffer.isView(answer)) return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength)
  throw new Error('The HTTP bridge answered a body part that is not bytes.')
}

// Each read answers bytes followed by one flag byte: 1 ends the body (the bytes before it are
// dropped), any other value means more follows.
function bodyStream(bodyRid: number, signal: AbortSignal | undefined): ReadableStream<Uint8Array> {
  let done = false
  const release = () => {
    if (done) return
    done = true
    invoke('plugin:http|fetch_cancel_body', { rid: bodyRid }).catch(() => {})
  }
  return new ReadableStream<Uint8Array>({
    start(controller) {
      signal?.addEventListener(
        'abort',
        () => {
          if (done) return
          release()
          try {
            controller.error(cancelled())
          } catch {
            // already closed
          }
        },
        { once: true },
      )
    },
    async pull(controller) {
      if (done) return
      let bytes: Uint8Array
      try {
        bytes = toBytes(await invoke('plugin:http|fetch_read_body', { rid: bodyRid }))
      } catch (error) {
        if (done) return
        release()
        controller.error(asError(error))
        return
      }
      if (done) return
      if (bytes.length === 0) {
        done = true
        controller.close()
        return
      }
      const flag = bytes[bytes.length - 1]
      if (flag === 1) {
        done = true
        controller.close()
        return
      }
      if (bytes.length > 1) controller.enqueue(bytes.slice(0, bytes.length - 1))
    },
    cancel() {
      release()
    },
  })
}

function abortedPromise(signal: AbortSignal | undefined): Promise<never> {
  return new Promise<never>((_, reject) => {
    if (!signal) return
    signal.addEventListener('abort', () => reject(cancelled()), { once: true })
  })
}

export interface BridgeRequest {
  method: string
  url: string
  headers: HeaderPair[]
  body: Uint8Array | null
  signal?: AbortSignal
}

export interface BridgeResponse {
  status: number
  statusText: string
  url: string
  headers: HeaderPair[]
  body: ReadableStream<Uint8Array> | null
}

export async function bridgeFetch({ method, url, headers, body, signal }: BridgeRequest): Promise<BridgeResponse> {
  if (signal?.aborted) throw cancelled()

  const clientConfig: HttpClientConfig = {
    method,
    url,
    headers,
    data: body && body.length > 0 ? Array.from(body) : null,
  }
  const rid = await invoke('plugin:http|fetch', { clientConfig })
  if (typeof rid !== 'number') throw new Error('The HTTP bridge answered no request id.')

  if (signal?.aborted) {
    await invoke('plugin:http|fetch_cancel', { rid }).catch(() => {})
    throw cancelled()
  }
  // From here on an abort also tells the native side to drop the request.
  signal?.addEventListener(
    'abort',
    () => {
      invoke('plugin:http|fetch_cancel', { rid }).catch(() => {})
    },
    { once: true },
  )

  let answer: unknown
  try {
    answer = await Promise.race([invoke('plugin:http|fetch_send', { rid }), abortedPromise(signal)])
  } catch (error) {
    throw signal?.aborted ? cancelled() : asError(error)
  }
  if (!isHttpFetchAnswer(answer)) throw new Error('The HTTP bridge answered a response that is not one.')

  const status = answer.status
  const hasBody = !NULL_BODY_STATUSES.has(status)
  // The native side holds a body for every answer; one that carries none is released at once.
  if (!hasBody) invoke('plugin:http|fetch_cancel_body', { rid: answer.rid }).catch(() => {})
  return {
    status,
    statusText: answer.statusText ?? '',
    url: answer.url ?? url,
    headers: answer.headers ?? [],
    body: hasBody ? bodyStream(answer.rid, signal) : null,
  }
}
