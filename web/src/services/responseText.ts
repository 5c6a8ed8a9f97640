// Text bodies from the service may carry stray NUL and control characters; they are removed
// before a JSON body is parsed, so one bad byte does not turn an answer into plain text.

import type { AxiosResponse } from 'axios'

const CONTROL_CHARACTERS = /[\u0001-\u0008\u000B\u000C\u000E-\u001F]/g

function looksLikeJson(text: string, contentType: string): boolean {
  if (contentType.includes('application/json')) return true
  const start = text.trimStart()
  return start.startsWith('{') || start.startsWith('[')
}

function contentTypeOf(headers: AxiosResponse['headers'] | undefined): string {
  if (!headers) return ''
  const value = headers['content-type'] ?? (typeof headers.get === 'function' ? headers.get('content-type') : undefined)
  return String(value ?? '')
}

// Answers the data to keep.
export function cleanResponseData(response: AxiosResponse<unknown>): unknown {
  const { data, config } = response
  if (typeof data !== 'string') return data

  const text = data.replaceAll('\u0000', '')
  const responseType: string | null | undefined = config?.responseType
  const contentType = contentTypeOf(response.headers)
  const parsable = responseType === undefined || responseType === null || responseType === '' ||
    responseType === 'json' || responseType === 'text'
  if (!parsable || !looksLikeJson(text, contentType)) return text

  try {
    return JSON.parse(text)
  } catch {
    // try once more without control characters
  }
  const repaired = text.replace(CONTROL_CHARACTERS, '')
  try {
    return JSON.parse(repaired)
  } catch (error) {
    console.error(
      'Could not parse the JSON answer of',
      response.request?.url ?? config?.url,
      'content type:',
      contentType,
      'text:',
      repaired.slice(0, 400),
      error,
    )
    return repaired
  }
}
