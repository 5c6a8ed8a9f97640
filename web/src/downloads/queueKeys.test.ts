import { describe, expect, it } from 'vitest'
import { fileQueueKey, parseQueueKey, queueKeyOf, upscaleDownloadId } from './queueKeys.ts'

describe('download keys', () => {
  it.each([
    ['a job', 42n, '42'],
    ['an upscale', -7n, '-7'],
    ['a file', { job_id: 5n, file_id: 12n }, 'file-5-12'],
    ['a render', { job_id: 5n, file_id: -3n }, 'render-5-3'],
    ['a job beyond 2^53', 9007199254740993n, '9007199254740993'],
    ['a file beyond 2^53', { job_id: 9007199254740993n, file_id: 18446744073709551617n }, 'file-9007199254740993-18446744073709551617'],
  ])('%s round-trips', (_, id, key) => {
    expect(queueKeyOf(id)).toBe(key)
    expect(parseQueueKey(key)).toEqual(id)
  })

  it('reads the ids the native side sends as numbers', () => {
    expect(queueKeyOf(12)).toBe('12')
    expect(queueKeyOf({ job_id: 7, file_id: -4 })).toBe('render-7-4')
    expect(fileQueueKey(7, 12n)).toBe('file-7-12')
  })

  it('negates an upscale id', () => {
    expect(upscaleDownloadId({ id: 7 })).toBe(-7n)
    expect(queueKeyOf(upscaleDownloadId({ id: 7 }))).toBe('-7')
  })

  it('sends big integers as JSON numbers', () => {
    expect(JSON.stringify({ downloadId: parseQueueKey('render-5-3') })).toBe('{"downloadId":{"job_id":5,"file_id":-3}}')
  })

  it.each([[''], ['abc'], [' 12'], ['0x10'], ['1.5'], ['file-0-3'], ['file-5-0'], ['render-5-03'], ['file-5'], ['files-5-3']])(
    '%j is no download key',
    (key) => {
      expect(() => parseQueueKey(key)).toThrow('Not a download key')
    },
  )
})
