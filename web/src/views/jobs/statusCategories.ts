// The status table: which category a status word falls in, and its label, colour and tooltip.
import type { JobItem } from '../../types/records.ts'

export type StatusCategory =
  | 'queued'
  | 'created'
  | 'started'
  | 'transferring'
  | 'transferred'
  | 'completed'
  | 'unavailable'
  | 'error'
  | 'removed'
  | 'unknown'

const CATEGORY_OF: Record<string, StatusCategory> = {
  initialized: 'queued',
  created: 'created',
  started: 'started',
  transferring: 'transferring',
  transferred: 'transferred',
  completed: 'completed',
  error_source_in_archive: 'unavailable',
  error_file_not_found: 'unavailable',
  error_movie_not_found: 'unavailable',
  error_directory_traversal: 'error',
  error_transfer_failed: 'error',
  removed: 'removed',
}

export const CATEGORY_LABEL: Record<StatusCategory, string> = {
  queued: 'Queued',
  created: 'Created',
  started: 'Started',
  transferring: 'Transferring',
  transferred: 'Transferred',
  completed: 'Delivered',
  unavailable: 'Item unavailable',
  error: 'Delivery unavailable',
  removed: 'Removed',
  unknown: 'Update',
}

// Tooltip texts keep their line breaks as lines; they are rendered as text, one line each.
const TOOLTIP: Record<StatusCategory | 'paused' | 'other', string[]> = {
  paused: ['Delivery is delayed until you select files for delivery.', 'Expand the file list and select at least one file.'],
  created: [
    'This item was just created and will be queued for delivery from an external source.',
    'Delivery usually starts within 5-15 minutes.',
  ],
  started: [
    'This item has been queued for delivery and should start downloading shortly.',
    'It usually takes 5-10 minutes before the current progress becomes visible.',
  ],
  transferring: [
    'This item is currently being delivered, and delivery time may vary,',
    'but it usually takes no more than 15 minutes.',
    'You will be notified as soon as the item is delivered.',
  ],
  transferred: [
    'The source transfer is complete, and the delivery pipeline is finishing the final steps.',
    'The files should become available shortly.',
  ],
  completed: [
    'The files have been delivered and are ready to be downloaded.',
    '',
    'If delivery was started in paused mode, only the selected files have been delivered and are available for download. To deliver the unselected files, open the file list and select the required files.',
  ],
  unavailable: [
    'This item is no longer available for delivery.',
    'The source no longer provides it, so delivery cannot be started again.',
  ],
  error: ['This item cannot be delivered because its file structure is not supported.', 'No files were downloaded.'],
  removed: [
    'This item was removed from your account.',
    'Restoring it has it delivered again automatically, using the space it needs on your plan.',
  ],
  queued: ['This item is being prepared for delivery.'],
  unknown: ['This item is being prepared for delivery.'],
  other: ['This item is being prepared for delivery.'],
}

export type StatusTone = 'orange' | 'green' | 'slate' | 'blue' | 'rose'

const TONE: Record<StatusCategory, StatusTone> = {
  queued: 'green',
  created: 'slate',
  started: 'green',
  transferring: 'green',
  transferred: 'green',
  completed: 'blue',
  unavailable: 'rose',
  error: 'rose',
  removed: 'rose',
  unknown: 'slate',
}

export function statusCategory(statusEnum: unknown): StatusCategory {
  return typeof statusEnum === 'string' ? (CATEGORY_OF[statusEnum] ?? 'unknown') : 'unknown'
}

export function categoryOf(item: Pick<JobItem, 'status_enum'>): StatusCategory {
  return statusCategory(item.status_enum)
}

/** The tooltip lines of an item's status; a paused item's whatever its category. */
export function statusTooltipLines(item: Pick<JobItem, 'status_enum' | 'is_paused'>): string[] {
  if (item.is_paused) return TOOLTIP.paused
  return TOOLTIP[categoryOf(item)]
}

export function tooltipLinesOf(statusEnum: unknown): string[] {
  return TOOLTIP[statusCategory(statusEnum)]
}

export function statusTone(item: Pick<JobItem, 'status_enum' | 'is_paused'>): StatusTone {
  return item.is_paused ? 'orange' : TONE[categoryOf(item)]
}

/** Final statuses: nothing changes any more by itself. */
export function isFinalStatus(statusEnum: unknown): boolean {
  const category = statusCategory(statusEnum)
  return category === 'completed' || category === 'removed' || category === 'unavailable' || category === 'error'
}

export const TONE_CLASSES: Record<StatusTone, string> = {
  orange: 'bg-orange-50 text-orange-700 ring-orange-200',
  green: 'bg-emerald-50 text-emerald-700 ring-emerald-200',
  slate: 'bg-slate-100 text-slate-700 ring-slate-200',
  blue: 'bg-sky-50 text-sky-700 ring-sky-200',
  rose: 'bg-rose-50 text-rose-700 ring-rose-200',
}
