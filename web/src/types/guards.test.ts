import { describe, expect, it } from 'vitest'
import {
  isAppUpdateDownloadEvent,
  isDownloadFileProgress,
  isHopStatus,
  isHttpFetchAnswer,
  isQueueEntry,
  isTauriDownloadId,
} from './guards.ts'

describe('download records as the native side writes them', () => {
  it.each<[string, unknown, boolean]>([
    ['a job id', 42, true],
    ['an upscale id', -7, true],
    ['a file id', { job_id: 5, file_id: 12 }, true],
    ['a render id with another key', { job_id: 5, file_id: -3, extra: true }, true],
    ['a fraction', 5.5, false],
    ['a text', '5', false],
    ['null', null, false],
    ['an object without file_id', { job_id: 5 }, false],
  ])('TauriDownloadId: %s', (_, value, expected) => {
    expect(isTauriDownloadId(value)).toBe(expected)
  })

  const status = (state: unknown) => ({ download_id: { job_id: 5, file_id: 12 }, job_file_id: 12, state })
  it.each<[string, unknown, boolean]>([
    ['waiting', 'Waiting', true],
    ['started', 'Started', true],
    ['a retry', { Retry: { attempt: 1, limit: 3, delay_secs: 1, reason: 'Connection interrupted' } }, true],
    ['a failure', { Failed: 'Download access expired or unavailable.' }, true],
    ['a retry without its reason', { Retry: { attempt: 1, limit: 3, delay_secs: 1 } }, false],
    ['a failure without text', { Failed: null }, false],
    ['another word', 'Finished', false],
  ])('HopStatus with the state %s', (_, state, expected) => {
    expect(isHopStatus(status(state))).toBe(expected)
  })

  const progress = {
    download_id: 5,
    job_file_id: 3,
    filesize: 1024,
    percentage: 50.0,
    transferred: 512,
    transfer_rate: 1.5,
  }
  it.each<[string, unknown, boolean]>([
    ['a progress record', progress, true],
    ['doubles written as null (not finite)', { ...progress, percentage: null, transfer_rate: null }, true],
    ['a record without transferred', { ...progress, transferred: undefined }, false],
    ['a byte count as text', { ...progress, filesize: '1024' }, false],
  ])('DownloadFileProgress: %s', (_, value, expected) => {
    expect(isDownloadFileProgress(value)).toBe(expected)
  })
})

describe('other boundary records', () => {
  it.each<[string, unknown, boolean]>([
    ['Started', { event: 'Started', data: { filesize: 0 } }, true],
    ['Progress', { event: 'Progress', data: { percentage: 55.5, transferred: 55 } }, true],
    ['Finished without data', { event: 'Finished' }, true],
    ['Progress without data', { event: 'Progress' }, false],
    ['another kind', { event: 'Paused', data: {} }, false],
  ])('AppUpdateDownloadEvent: %s', (_, value, expected) => {
    expect(isAppUpdateDownloadEvent(value)).toBe(expected)
  })

  it.each<[string, unknown, boolean]>([
    ['a full answer', { status: 200, statusText: 'OK', url: 'https://x', headers: [['a', 'b']], rid: 8 }, true],
    ['an answer with the status and body id only', { status: 204, rid: 8 }, true],
    ['headers as an object', { status: 200, headers: { a: 'b' }, rid: 8 }, false],
    ['no body id', { status: 200 }, false],
  ])('HTTP bridge answer: %s', (_, value, expected) => {
    expect(isHttpFetchAnswer(value)).toBe(expected)
  })

  const entry = { jobId: 'file-5-12', title: 'File 12', downloadRoot: '/home/u/Downloads', queuedAt: '2025-01-01T00:00:00.000Z' }
  it.each<[string, unknown, boolean]>([
    ['a direct entry', entry, true],
    ['a HOP entry', { ...entry, hopUserId: '7' }, true],
    ['a HOP entry with a numeric user id', { ...entry, hopUserId: 7 }, false],
    ['an entry without its folder', { ...entry, downloadRoot: undefined }, false],
  ])('queue entry: %s', (_, value, expected) => {
    expect(isQueueEntry(value)).toBe(expected)
  })
})
