// The media figures of a file row: codec names, durations, frame rates, resolutions and the
// quality tier of an AI-enhanced version. Every input is read defensively: a field of the
// wrong type shows nothing rather than "NaN".
import type { MediaFacts } from '../../types/records.ts'

const CODEC_NAMES: Record<string, string> = {
  h264: 'H.264',
  hevc: 'HEVC',
  h265: 'HEVC',
  av1: 'AV1',
  vp9: 'VP9',
  vp8: 'VP8',
  mpeg1video: 'MPEG-1',
  mpeg2video: 'MPEG-2',
  mpeg4: 'MPEG-4',
  msmpeg4v1: 'MS-MPEG4',
  msmpeg4v2: 'MS-MPEG4',
  msmpeg4v3: 'MS-MPEG4',
  h263: 'H.263',
  flv1: 'FLV',
  wmv1: 'WMV',
  wmv2: 'WMV',
  wmv3: 'WMV',
  vc1: 'VC-1',
  dvvideo: 'DV',
  theora: 'Theora',
  rawvideo: 'Raw',
  prores: 'ProRes',
  mjpeg: 'MJPEG',
}

function positive(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null
}

/** The codec's common name; an unknown one upper-cased, and cut when it would not fit. */
export function codecName(codec: unknown): string | null {
  if (typeof codec !== 'string' || codec.trim() === '') return null
  const key = codec.trim().toLowerCase()
  const known = CODEC_NAMES[key]
  if (known !== undefined) return known
  const upper = key.toUpperCase()
  return upper.length > 8 ? upper.slice(0, 7) + '…' : upper
}

/** "H:mm:ss" from one hour on, else "m:ss"; whole seconds. */
export function durationText(seconds: unknown): string | null {
  const total = positive(seconds)
  if (total === null) return null
  const whole = Math.floor(total)
  const h = Math.floor(whole / 3600)
  const m = Math.floor((whole % 3600) / 60)
  const s = String(whole % 60).padStart(2, '0')
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`
}

/** A frame rate given as a number or as the probe's "30000/1001". */
export function frameRateOf(value: unknown): number | null {
  if (typeof value === 'string') {
    const [num, den] = value.split('/').map(Number)
    return positive(den === undefined ? num : (num ?? NaN) / den)
  }
  return positive(value)
}

/** Up to two decimals and " fps". */
export function frameRateText(value: unknown): string | null {
  const rate = frameRateOf(value)
  return rate === null ? null : String(Number(rate.toFixed(2))) + ' fps'
}

/** Megabits per second with one decimal. */
export function bitrateText(bitsPerSecond: unknown): string | null {
  const rate = positive(bitsPerSecond)
  return rate === null ? null : (rate / 1_000_000).toFixed(1) + ' Mbps'
}

/** Width "×" height, else the probe's summary, else nothing. */
export function resolutionText(facts: MediaFacts | null | undefined): string | null {
  const width = positive(facts?.width)
  const height = positive(facts?.height)
  if (width !== null && height !== null) return `${width}×${height}`
  return typeof facts?.summary === 'string' && facts.summary !== '' ? facts.summary : null
}

/**
 * The AI version's size in pixels. A version that reports only its height gets the width of
 * the source's aspect ratio, rounded to an even number (encoders want even sides), at least 2.
 */
export function aiResolution(
  ai: MediaFacts | null | undefined,
  source: MediaFacts | null | undefined,
): { width: number; height: number } | null {
  const height = positive(ai?.height)
  if (height === null) return null
  const width = positive(ai?.width)
  if (width !== null) return { width, height }
  const sourceWidth = positive(source?.width)
  const sourceHeight = positive(source?.height)
  if (sourceWidth === null || sourceHeight === null) return null
  return { width: Math.max(2, Math.round((height * sourceWidth) / sourceHeight / 2) * 2), height }
}

/** The quality tier by the picture's smaller side. */
export function resolutionTier(width: number, height: number): string {
  const side = Math.min(width, height)
  if (side >= 2160) return '4K'
  if (side >= 1440) return 'QHD'
  if (side >= 1080) return 'FHD'
  if (side >= 720) return 'HD'
  return 'SD'
}
