// The compact row's status chip: the first rule that matches names it.
import type { JobItem } from '../../types/records.ts'
import { CATEGORY_LABEL, categoryOf } from './statusCategories.ts'

export type ChipTone = 'slate' | 'rose' | 'emerald' | 'amber' | 'orange' | 'indigo'

export interface CompactStatusChip {
  label: string
  tone: ChipTone
  inProgress: boolean
  tooltip?: string
}

export const MAINTENANCE_TEXT = 'This source is under maintenance, delivery will resume soon'

export function isDeletedWithBox(job: JobItem): boolean {
  return job.plex_node_removed_at !== null && job.status !== 'removed'
}

/** Maintenance counts only while the delivery is under way. */
export function isUnderMaintenance(job: JobItem): boolean {
  const running = ['initialized', 'created', 'started', 'transferring', 'transferred']
  return (
    job.is_source_maintenance &&
    typeof job.status_enum === 'string' &&
    running.includes(job.status_enum) &&
    !job.is_completed &&
    !job.is_paused
  )
}

export function compactStatusChip(job: JobItem): CompactStatusChip {
  const category = categoryOf(job)
  const label = CATEGORY_LABEL[category]
  if (isDeletedWithBox(job)) return { label: 'Deleted with box', tone: 'slate', inProgress: false }
  if (category === 'unavailable') return { label: 'Unavailable', tone: 'rose', inProgress: false }
  if (job.is_drive_fail) return { label: 'Drive failure', tone: 'rose', inProgress: false }
  if (job.is_in_archive) return { label: 'In Trash', tone: 'slate', inProgress: false }
  if (category === 'removed') return { label, tone: 'slate', inProgress: false }
  if (job.is_completed) return { label: 'Delivered', tone: 'emerald', inProgress: false }
  if (job.is_paused) return { label: 'Paused', tone: 'amber', inProgress: true }
  if (category === 'error') return { label, tone: 'rose', inProgress: false }
  if (isUnderMaintenance(job)) return { label, tone: 'orange', inProgress: true, tooltip: MAINTENANCE_TEXT }
  if (category === 'queued' || category === 'created') return { label, tone: 'slate', inProgress: true }
  if (category === 'started' || category === 'transferring' || category === 'transferred') {
    return { label, tone: 'indigo', inProgress: true }
  }
  return { label: job.status, tone: 'slate', inProgress: false }
}

export function progressPercent(job: JobItem): number {
  if (job.is_completed) return 100
  return Math.min(100, Math.max(0, Math.round(job.percent)))
}

export const CHIP_CLASSES: Record<ChipTone, string> = {
  slate: 'bg-slate-100 text-slate-700',
  rose: 'bg-rose-100 text-rose-700',
  emerald: 'bg-emerald-100 text-emerald-700',
  amber: 'bg-amber-100 text-amber-800',
  orange: 'bg-orange-100 text-orange-700',
  indigo: 'bg-indigo-100 text-indigo-700',
}
