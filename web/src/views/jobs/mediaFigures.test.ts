import { describe, expect, it } from 'vitest'
import { aiResolution, codecName, durationText, frameRateText, resolutionTier } from './mediaFigures.ts'

describe('codecName', () => {
  it.each([
    ['h264', 'H.264'], ['HEVC', 'HEVC'], ['h265', 'HEVC'], ['av1', 'AV1'], ['vp9', 'VP9'], ['vp8', 'VP8'],
    ['mpeg1video', 'MPEG-1'], ['mpeg2video', 'MPEG-2'], ['mpeg4', 'MPEG-4'], ['msmpeg4v1', 'MS-MPEG4'],
    ['msmpeg4v2', 'MS-MPEG4'], ['msmpeg4v3', 'MS-MPEG4'], ['h263', 'H.263'], ['flv1', 'FLV'], ['wmv1', 'WMV'],
    ['wmv2', 'WMV'], ['wmv3', 'WMV'], ['vc1', 'VC-1'], ['dvvideo', 'DV'], ['theora', 'Theora'],
    ['rawvideo', 'Raw'], ['prores', 'ProRes'], ['mjpeg', 'MJPEG'],
    // Unknown names: upper-cased, whole up to eight characters, cut to seven and "…" beyond.
    ['cinepak', 'CINEPAK'], ['abcdefgh', 'ABCDEFGH'], ['abcdefghi', 'ABCDEFG…'],
  ])('%s reads %s', (codec, name) => {
    expect(codecName(codec)).toBe(name)
  })

  it.each([null, undefined, '', 7])('%j has no name', (codec) => {
    expect(codecName(codec)).toBeNull()
  })
})

describe('durationText and frameRateText', () => {
  it.each([
    [59.9, '0:59'], [61, '1:01'], [3599, '59:59'], [3600, '1:00:00'], [3725.4, '1:02:05'], [0, null], ['90', null],
  ])('%j seconds read %j', (seconds, text) => {
    expect(durationText(seconds)).toBe(text)
  })

  it.each([
    [25, '25 fps'], [29.97002997, '29.97 fps'], ['30000/1001', '29.97 fps'], ['24/1', '24 fps'], [23.5, '23.5 fps'],
    ['0/0', null], [null, null],
  ])('%j reads %j', (rate, text) => {
    expect(frameRateText(rate)).toBe(text)
  })
})

describe('AI version size and tier', () => {
  it.each([
    [3840, 2160, '4K'], [2560, 1440, 'QHD'], [1920, 1080, 'FHD'], [1080, 1920, 'FHD'], [1280, 720, 'HD'],
    [1279, 719, 'SD'],
  ])('%i×%i is %s', (width, height, tier) => {
    expect(resolutionTier(width, height)).toBe(tier)
  })

  it('computes a missing width from the source aspect ratio, rounded to an even number', () => {
    expect(aiResolution({ height: 2160 }, { width: 1920, height: 1080 })).toEqual({ width: 3840, height: 2160 })
    // 1000 × 9 / 16 = 562.5, which rounds to the even 562.
    expect(aiResolution({ height: 1000 }, { width: 9, height: 16 })).toEqual({ width: 562, height: 1000 })
    expect(aiResolution({ height: 3 }, { width: 1, height: 1000 })).toEqual({ width: 2, height: 3 })
    expect(aiResolution({ width: 100, height: 50 }, null)).toEqual({ width: 100, height: 50 })
    expect(aiResolution({ height: 720 }, null)).toBeNull()
  })
})
