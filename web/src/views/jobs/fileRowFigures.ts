// The figures of one file row, worked out from the file record: type, size parts, delivery
// tone, conversion pill and the source and AI lanes of media facts.
import { prettyBytes } from '../../components/prettyBytes.ts'
import { extensionOf, lastSegment } from './fileNames.ts'
import {
  aiResolution,
  bitrateText,
  codecName,
  durationText,
  frameRateText,
  resolutionText,
  resolutionTier,
} from './mediaFigures.ts'
import { isRecord } from '../../types/guards.ts'
import type { FileVersionRecord, FileVersionSources, JobFile, MediaFacts } from '../../types/records.ts'

export type RowFile = JobFile & FileVersionSources

export type FileKind = 'video' | 'image' | 'audio' | 'zip' | 'other'

export function fileKind(file: Pick<JobFile, 'filetype' | 'filename' | 'path'>): FileKind {
  const type = file.filetype.toLowerCase()
  const extension = extensionOf(file.filename || lastSegment(file.path)).toLowerCase()
  if (type === 'zip' || extension === 'zip') return 'zip'
  for (const kind of ['video', 'image', 'audio'] as const) if (type.startsWith(kind)) return kind
  return 'other'
}

/** The extension upper-cased when it is at most 5 characters, else the file type. */
export function typeLabel(file: Pick<JobFile, 'filetype' | 'filename' | 'path'>): string {
  const extension = extensionOf(file.filename || lastSegment(file.path))
  return extension !== '' && extension.length <= 5 ? extension.toUpperCase() : file.filetype
}

/** The byte formatter's text split into its value and its unit ("1.5", "MB"). */
export function sizeParts(bytes: number): { value: string; unit: string } {
  const [value = '0', unit = 'B'] = prettyBytes(bytes).split(' ')
  return { value, unit }
}

export interface ConversionPill {
  text: string
  tone: 'progress' | 'error' | 'done'
}

export function conversionPill(file: JobFile): ConversionPill | null {
  const state = file.conversion_state
  if (!isRecord(state) || typeof state.status !== 'string') return null
  if (state.is_in_progress === true) {
    const progress = typeof state.progress === 'number' && Number.isFinite(state.progress) ? state.progress : 0
    return { text: 'Transcoding: ' + progress.toFixed(2) + '%', tone: 'progress' }
  }
  const error = state.is_error === true || state.status.toLowerCase().includes('error')
  return { text: state.status, tone: error ? 'error' : 'done' }
}

function mediaOf(value: unknown): MediaFacts | null {
  return isRecord(value) ? (value as MediaFacts) : null
}

/** Media facts of the file itself, in their shown order. */
export function sourceLane(file: RowFile): string[] {
  const facts = mediaOf(file.media)
  if (facts === null) return []
  return [
    resolutionText(facts),
    frameRateText(facts.frame_rate),
    codecName(facts.video_codec),
    durationText(facts.duration),
    bitrateText(facts.bit_rate),
  ].filter((text): text is string => text !== null)
}

function versionTime(record: FileVersionRecord): number {
  return Date.parse(record.updated_at ?? record.created_at ?? '') || 0
}

/** The newest AI version that has finished. */
export function newestAiVersion(file: RowFile): FileVersionRecord | null {
  const versions = Array.isArray(file.ai_versions) ? file.ai_versions : []
  const done = versions.filter((record) => isRecord(record) && record.conversion?.status === 'completed')
  return done.sort((a, b) => versionTime(b) - versionTime(a))[0] ?? null
}

export interface AiLane {
  resolution: string | null
  tier: string | null
  figures: string[]
  pipeline: string | null
}

export function aiLane(file: RowFile): AiLane | null {
  const version = newestAiVersion(file)
  if (version === null) return null
  const facts = mediaOf(version.media)
  const size = aiResolution(facts, mediaOf(file.media))
  const bytes = typeof version.size === 'number' && version.size > 0 ? prettyBytes(version.size) : null
  return {
    resolution: size ? `${size.width}×${size.height}` : null,
    tier: size ? resolutionTier(size.width, size.height) : null,
    figures: [frameRateText(facts?.frame_rate), codecName(facts?.video_codec), bytes].filter(
      (text): text is string => text !== null,
    ),
    pipeline: version.conversion?.pipeline_label ?? null,
  }
}
