// The downloadable versions of a file (the file itself, its AI versions and its transcodes),
// as rows of the download menu: names, sizes, quality figures and whether HOP can fetch them.
import { prettyBytes } from '../components/prettyBytes.ts'
import type { ConversionMetadata, FileVersionRecord, MediaFacts, QualityScores } from '../types/records.ts'

export type VersionKind = 'original' | 'ai' | 'transcode'
export type QualityTone = 'success' | 'warning' | 'error' | 'info'

export interface QualityRow {
  label: string
  value: string
}

export interface DownloadVersion {
  id: string
  kind: VersionKind
  /** Set when HOP can fetch the version (AI versions and most transcodes). */
  renderId: number | null
  name: string
  shortName: string
  resolution: string
  codec: string
  format: string
  origin: string
  sizeBytes: number
  sizeLabel: string
  sizeDelta: string
  timeAgo: string
  quality: QualityRow[]
  scores: QualityScores | null
  tone: QualityTone
  verdict: string
  url: string | null
  isObject: boolean
}

const KIND_ORDER: Record<VersionKind, number> = { original: 0, ai: 1, transcode: 2 }
const CONTAINERS: Record<string, string> = { Mp4: 'MP4', Mkv: 'MKV', Copy: 'Copy' }
const ENCODERS: Record<string, string> = { H264: 'H.264', H265: 'H.265', Av1: 'AV1', Copy: 'Copy' }
const QUALITIES: Record<string, string> = {
  Low: 'Low quality',
  Normal: 'Normal quality',
  Default: 'Default quality',
  High: 'High quality',
  VeryHigh: 'Very high quality',
}

export function versionKind(record: FileVersionRecord): VersionKind {
  if (!record.conversion) return 'original'
  return record.conversion.type === 'ai' ? 'ai' : 'transcode'
}

export function addressOf(record: FileVersionRecord): string | null {
  return record.mp4_url || record.hls_url || null
}

function extensionOf(address: string | null | undefined): string {
  const path = (address ?? '').split(/[?#]/)[0] ?? ''
  const dot = path.lastIndexOf('.')
  return dot === -1 || dot < path.lastIndexOf('/') ? '' : path.slice(dot + 1)
}

function containerLabel(conversion: ConversionMetadata, address: string | null): string {
  const container = conversion.container ?? ''
  return CONTAINERS[container] ?? extensionOf(address).toUpperCase()
}

/** The render id when HOP can fetch the version, else null. */
export function renderIdOf(record: FileVersionRecord): number | null {
  const conversion = record.conversion
  if (!conversion || conversion.status !== 'completed' || !record.mp4_url) return null
  if (!((record.size ?? 0) > 0) || !(record.id > 0)) return null
  if (conversion.type === 'ai') return record.id
  if (conversion.container === 'Mkv') return null
  if (conversion.container === 'Copy' && conversion.from_ai !== true && extensionOf(record.mp4_url).toLowerCase() !== 'mp4')
    return null
  return record.id
}

export function codecLabel(media: MediaFacts | null | undefined): string {
  const name = media?.video_codec ?? ''
  if (name === '') return ''
  return name.length <= 4 ? name.toUpperCase() : name.charAt(0).toUpperCase() + name.slice(1)
}

export function resolutionOf(media: MediaFacts | null | undefined): string {
  return media?.width && media.height ? String(media.width) + '×' + String(media.height) : ''
}

export function verdictOf(vmaf: number | null): { tone: QualityTone; verdict: string } {
  if (vmaf === null) return { tone: 'info', verdict: '' }
  const verdict =
    vmaf >= 97 ? 'Near-transparent' : vmaf >= 93 ? 'Very close to source' : vmaf >= 88 ? 'Small visible loss' : 'Visible quality loss'
  const tone: QualityTone = vmaf >= 93 ? 'success' : vmaf >= 88 ? 'warning' : 'error'
  return { tone, verdict }
}

export function sizeDeltaOf(size: number, sourceSize: number): string {
  if (!(sourceSize > 0) || !(size > 0)) return ''
  const change = Math.round(((size - sourceSize) / sourceSize) * 100)
  if (change === 0) return 'same size'
  return change < 0 ? String(-change) + '% smaller' : String(change) + '% larger'
}

const RELATIVE = new Intl.RelativeTimeFormat('en', { numeric: 'auto' })
const UNITS: Array<[Intl.RelativeTimeFormatUnit, number]> = [
  ['year', 31536000],
  ['month', 2592000],
  ['day', 86400],
  ['hour', 3600],
  ['minute', 60],
]

export function timeAgoOf(time: string | null | undefined, now = Date.now()): string {
  const at = time ? Date.parse(time) : NaN
  if (Number.isNaN(at)) return ''
  const seconds = Math.round((at - now) / 1000)
  for (const [unit, size] of UNITS) if (Math.abs(seconds) >= size) return RELATIVE.format(Math.round(seconds / size), unit)
  return RELATIVE.format(0, 'minute')
}

export interface VersionContext {
  /** Media facts of the original file. */
  originalMedia: MediaFacts | null
  /** Media facts of each render's source, by version record id text. */
  sourceMedia: Record<string, MediaFacts>
  /** Size of the original file, for the size change of a transcode. */
  sourceSize: number
}

function qualityRows(record: FileVersionRecord, source: MediaFacts | null, scores: QualityScores | null): QualityRow[] {
  const rows: QualityRow[] = []
  const from = codecLabel(source)
  const to = codecLabel(record.media)
  if (from !== '' || to !== '') rows.push({ label: 'Codec', value: from && to ? from + ' → ' + to : from || to })
  if ((record.size ?? 0) > 0) rows.push({ label: 'Size', value: prettyBytes(record.size ?? 0) })
  const bitrate = record.media?.bit_rate ?? 0
  if (bitrate > 0) rows.push({ label: 'Bitrate', value: (bitrate / 1_000_000).toFixed(1) + ' Mbps' })
  if (scores?.vmaf != null) rows.push({ label: 'VMAF', value: scores.vmaf.toFixed(1) })
  if (scores?.ssim != null) rows.push({ label: 'SSIM Y', value: scores.ssim.toFixed(3) })
  if (scores?.psnr != null) rows.push({ label: 'PSNR Y', value: scores.psnr.toFixed(1) + ' dB' })
  return rows
}

/** One menu row for a version record. */
export function toVersion(
  record: FileVersionRecord,
  url: string | null,
  isObject: boolean,
  context: VersionContext,
): DownloadVersion {
  const kind = versionKind(record)
  const conversion = record.conversion ?? null
  const height = record.media?.height ?? 0
  const sizeBytes = record.size ?? 0
  const scores = conversion?.scores ?? null
  const vmaf = scores?.vmaf ?? null
  const source = kind === 'original' ? null : (context.sourceMedia[String(record.id)] ?? context.originalMedia)
  let name = 'Original'
  let shortName = 'Original'
  let origin = ''
  if (kind === 'ai') {
    name = 'AI Enhanced' + (conversion?.pipeline_label ? ' · ' + conversion.pipeline_label : '')
    shortName = height >= 2160 ? 'AI 4K' : 'AI'
  } else if (kind === 'transcode' && conversion) {
    const container = containerLabel(conversion, url)
    const encoder = ENCODERS[conversion.encoder ?? ''] ?? ''
    name = [container, encoder].filter((part) => part !== '').join(' · ') || record.title || 'Transcode'
    shortName = container || 'Transcode'
    const quality = QUALITIES[conversion.quality ?? '']
    origin = (conversion.from_ai ? 'from AI Enhanced' : 'from the original') + (quality ? ' · ' + quality : '')
  }
  const { tone, verdict } = verdictOf(vmaf)
  return {
    id: kind + '-' + String(record.id),
    kind,
    renderId: renderIdOf(record),
    name,
    shortName,
    resolution: resolutionOf(record.media),
    codec: codecLabel(record.media),
    format: extensionOf(url).toUpperCase(),
    origin,
    sizeBytes,
    sizeLabel: sizeBytes > 0 ? prettyBytes(sizeBytes) : '',
    sizeDelta: kind === 'transcode' ? sizeDeltaOf(sizeBytes, context.sourceSize) : '',
    timeAgo: kind === 'original' ? '' : timeAgoOf(record.updated_at ?? record.created_at),
    quality: qualityRows(record, source, scores),
    scores,
    tone,
    verdict,
    url,
    isObject,
  }
}

export interface VersionListInput {
  object: FileVersionRecord
  downloadUrl: string | null
  history: readonly FileVersionRecord[]
  canDownload: boolean
  offline: boolean
  context: VersionContext
}

function updatedAt(record: FileVersionRecord): number {
  const at = Date.parse(record.updated_at ?? record.created_at ?? '')
  return Number.isNaN(at) ? 0 : at
}

/** The object's version first (when it can be fetched), then the history newest first, by kind. */
export function buildVersions(input: VersionListInput): DownloadVersion[] {
  const versions: DownloadVersion[] = []
  const seen = new Set<string>()
  if (input.canDownload && !input.offline) {
    versions.push(toVersion(input.object, input.downloadUrl, true, input.context))
    if (input.downloadUrl) seen.add(input.downloadUrl)
  }
  const newestFirst = [...input.history].sort((a, b) => updatedAt(b) - updatedAt(a))
  for (const record of newestFirst) {
    const address = addressOf(record)
    if (address === null || seen.has(address)) continue
    seen.add(address)
    versions.push(toVersion(record, address, false, input.context))
  }
  // Array.prototype.sort is stable, so each kind keeps its order.
  return versions.sort((a, b) => KIND_ORDER[a.kind] - KIND_ORDER[b.kind])
}
