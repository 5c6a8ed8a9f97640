// The comparison of one AI-enhanced file: its state as the service reports it, the frames the
// live updates bring, and the user's choice of at most five of them.
import { isRecord } from '../../types/guards.ts'
import type { CompareFramesAnswer } from '../../types/records.ts'
import { isWebLink } from '../jobs/safeLink.ts'

export const MAX_COMPARE_FRAMES = 5

export type CompareStage = 'none' | 'queued' | 'waiting' | 'generating' | 'ready' | 'rendering' | 'published'

export const STAGE_TEXTS: Record<CompareStage, string> = {
  none: '',
  queued: 'Queued',
  waiting: 'Waiting in queue',
  generating: 'Generating screenshots',
  ready: 'Screenshots ready',
  rendering: 'In render queue',
  published: 'Your AI Compare clip is ready.',
}

export interface CompareFrame {
  frame: number
  url: string
}

export interface CompareState {
  stage: CompareStage
  percent: number
  frames: CompareFrame[]
  selected: number[]
  clipUrl: string | null
}

const STAGES = Object.keys(STAGE_TEXTS) as CompareStage[]

export function stageOf(value: unknown): CompareStage | null {
  return STAGES.find((stage) => stage === value) ?? null
}

/** A frame with a number and a web address; anything else is dropped. */
export function frameOf(value: unknown): CompareFrame | null {
  if (!isRecord(value) || !isWebLink(value.url)) return null
  const frame = Number(value.frame)
  return Number.isInteger(frame) && frame >= 0 ? { frame, url: value.url } : null
}

export function emptyCompareState(): CompareState {
  return { stage: 'none', percent: 0, frames: [], selected: [], clipUrl: null }
}

/** The state under the answer's `data` (or the answer itself). */
export function readCompareState(answer: CompareFramesAnswer): CompareState {
  const data = isRecord(answer.data) ? answer.data : answer
  const frames = (Array.isArray(data.frames) ? data.frames : []).map(frameOf).filter((f) => f !== null)
  const selected = (Array.isArray(data.selected_frames) ? data.selected_frames : [])
    .map(Number)
    .filter((n) => frames.some((f) => f.frame === n))
    .slice(0, MAX_COMPARE_FRAMES)
  const percent = Number(data.progress)
  return {
    stage: stageOf(data.state) ?? 'none',
    percent: Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : 0,
    frames: sortFrames(frames),
    selected,
    clipUrl: isWebLink(data.clip_url) ? data.clip_url : null,
  }
}

function sortFrames(frames: CompareFrame[]): CompareFrame[] {
  return [...frames].sort((a, b) => a.frame - b.frame)
}

/** Whether a live-update payload belongs to the file shown (a payload naming none does). */
export function concernsFile(payload: unknown, fileId: number): boolean {
  if (!isRecord(payload)) return false
  const named = payload.job_convert_file_id
  return named === undefined || named === null || Number(named) === fileId
}

export function applyProgress(state: CompareState, payload: unknown): void {
  if (!isRecord(payload)) return
  const percent = Number(payload.percent ?? payload.progress)
  if (Number.isFinite(percent)) state.percent = Math.min(100, Math.max(0, percent))
  const stage = stageOf(payload.state)
  if (stage) state.stage = stage
  else if (state.percent >= 100) state.stage = 'ready'
  else if (state.stage === 'none' || state.stage === 'queued' || state.stage === 'waiting') state.stage = 'generating'
}

export function applyFrame(state: CompareState, payload: unknown): void {
  const frame = frameOf(payload)
  if (!frame) return
  state.frames = sortFrames([...state.frames.filter((f) => f.frame !== frame.frame), frame])
}

/** Flips a frame's choice; a sixth frame is refused. Answers whether anything changed. */
export function toggleFrame(state: CompareState, frame: number): boolean {
  if (state.selected.includes(frame)) {
    state.selected = state.selected.filter((n) => n !== frame)
    return true
  }
  if (state.selected.length >= MAX_COMPARE_FRAMES) return false
  state.selected = [...state.selected, frame]
  return true
}
