// What opens the comparison modal: a pack (the user picks its file) or one file.
import { isRecord } from '../../types/guards.ts'

export interface AiCompareRequest {
  packId: number | null
  title: string
  jobConvertFileId: number | null
}

function idOf(value: unknown): number | null {
  const id = typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : value
  return typeof id === 'number' && Number.isSafeInteger(id) && id > 0 ? id : null
}

/** "upscale-pack-ai-compare-show" {packId, title, jobConvertFileId}; null without a pack. */
export function packCompareRequest(payload: unknown): AiCompareRequest | null {
  if (!isRecord(payload)) return null
  const packId = idOf(payload.packId)
  if (packId === null) return null
  return { packId, title: typeof payload.title === 'string' ? payload.title : '', jobConvertFileId: idOf(payload.jobConvertFileId) }
}

/** "ai-compare-file-show" {jobConvertFileId, title, mode}; null without a file. */
export function fileCompareRequest(payload: unknown): AiCompareRequest | null {
  if (!isRecord(payload)) return null
  const jobConvertFileId = idOf(payload.jobConvertFileId)
  if (jobConvertFileId === null) return null
  return { packId: null, title: typeof payload.title === 'string' ? payload.title : '', jobConvertFileId }
}
