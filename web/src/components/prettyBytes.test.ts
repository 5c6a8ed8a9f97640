import { describe, expect, it } from 'vitest'
import { prettyBytes, prettySpeed } from './prettyBytes.ts'

describe('prettyBytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [123456789, '117.74 MB'],
    [5 * 1024 ** 3, '5 GB'],
    [Number.NaN, '0 B'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(prettyBytes(bytes)).toBe(text)
  })
})

describe('prettySpeed', () => {
  it.each([
    [0, '0 B/s'],
    [-5, '0 B/s'],
    [Number.NaN, '0 B/s'],
    [0.4, '0 B/s'],
    [1535.6, '1.5 KB/s'],
    [2.5 * 1024 * 1024, '2.5 MB/s'],
  ])('%s bytes per second read %s', (rate, text) => {
    expect(prettySpeed(rate)).toBe(text)
  })
})
