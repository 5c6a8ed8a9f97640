// What a pack card shows besides the record's plain fields.
import moment from 'moment'
import type { UpscalePack } from '../../types/records.ts'
import { prettyBytes } from '../../components/prettyBytes.ts'

export const PACK_TYPE_TONES: Record<string, string> = {
  'Star pack': 'bg-amber-100 text-amber-800',
  'Movie or Movie Scene': 'bg-indigo-100 text-indigo-800',
  'SiteRip scene': 'bg-purple-100 text-purple-800',
  'Other pack': 'bg-blue-100 text-blue-800',
}

export const ADULT_ACCEPTED_KEY = 'accept-x'

export function packTypeTone(type: string): string {
  return PACK_TYPE_TONES[type] ?? 'bg-slate-100 text-slate-700'
}

/** The pack's size in bytes when the service names one. */
export function packSizeLabel(pack: UpscalePack): string | null {
  const size: unknown = Reflect.get(pack, 'size')
  return typeof size === 'number' && Number.isFinite(size) && size > 0 ? prettyBytes(size) : null
}

export function packAddedText(pack: UpscalePack): string {
  const date = moment(pack.created_at)
  const when = date.isValid() ? date.format('MMM D, YYYY') : ''
  return `added ${when} by ${pack.username}`.replace('added  by', 'added by')
}

export function latestFileText(pack: UpscalePack, now: number = Date.now()): string | null {
  if (!pack.latest_file_added_at) return null
  const date = moment(pack.latest_file_added_at)
  return date.isValid() ? `latest file added ${date.from(now)}` : null
}

/** Done share of the files in progress, 0 to 100. */
export function inProgressPercent(pack: UpscalePack): number {
  const total = pack.in_progress_files_total_count
  if (!(total > 0)) return 0
  const done = Math.max(0, total - pack.in_progress_files_count)
  return Math.min(100, Math.round((done / total) * 100))
}

export function isOwnPack(pack: UpscalePack, currentUserId: string | null): boolean {
  return currentUserId !== null && pack.user_id !== null && String(pack.user_id) === currentUserId
}

export function readAdultAccepted(): boolean {
  try {
    const value = localStorage.getItem(ADULT_ACCEPTED_KEY)
    return value !== null && value !== '' && value !== 'false' && value !== '0'
  } catch {
    return false
  }
}

export function storeAdultAccepted(): void {
  try {
    localStorage.setItem(ADULT_ACCEPTED_KEY, 'true')
  } catch {
    // Accepted for this page only.
  }
}
