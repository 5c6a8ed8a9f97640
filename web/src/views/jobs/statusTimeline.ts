// The status timeline: checkpoints from the item's status changes, the chips shown for them,
// the time between chips and the collapsed form of a long row.
import moment from 'moment'
import type { JobItem } from '../../types/records.ts'
import { CATEGORY_LABEL, isFinalStatus, statusCategory, tooltipLinesOf } from './statusCategories.ts'

export type Checkpoint =
  | { kind: 'restored'; at: string }
  | { kind: 'status'; status: string; at: string }

export interface TimelineChip {
  key: string
  label: string
  tooltip: string
  time: string
  at: string
  state: 'active' | 'completed'
}

export interface TimelineRow {
  /** Shown chips in order; `gap` is the elapsed text before the chip (none before the first). */
  chips: Array<TimelineChip & { gap: string | null }>
  /** The collapsed middle of a long row: how many chips it hides and their span. */
  hidden: { count: number; span: string; afterIndex: number } | null
  /** The closing "Delivered" chip when the item has not been delivered yet. */
  pendingDelivered: boolean
  /** Delivered without any transfer checkpoint. */
  detailsUnavailable: boolean
}

export const RESTORED_TEXT = 'This item was removed, then restored. Delivery resumed automatically.'

export function timelineCheckpoints(changes: JobItem['status_timeline']): Checkpoint[] {
  const checkpoints: Checkpoint[] = []
  let seen = new Set<string>()
  for (const change of changes) {
    if (change.from_status === 'removed' && change.to_status === 'created') {
      if (checkpoints.at(-1)?.kind !== 'restored') checkpoints.push({ kind: 'restored', at: change.created_at })
      seen = new Set(['created'])
      continue
    }
    if (seen.has(change.to_status)) continue
    seen.add(change.to_status)
    checkpoints.push({ kind: 'status', status: change.to_status, at: change.created_at })
  }
  return checkpoints
}

export function formatCheckpointTime(at: string): string {
  const time = moment.utc(at)
  return time.isValid() ? time.format('MMM D, h:mm A') : ''
}

/** The first two non-zero of days, hours and minutes; "0m" when all are zero. */
export function elapsedText(from: string, to: string): string {
  const start = Date.parse(from)
  const end = Date.parse(to)
  if (!Number.isFinite(start) || !Number.isFinite(end)) return ''
  const minutes = Math.floor(Math.max(0, end - start) / 60_000)
  const parts: string[] = []
  const days = Math.floor(minutes / 1440)
  const hours = Math.floor((minutes % 1440) / 60)
  const rest = minutes % 60
  if (days > 0) parts.push(`${days}d`)
  if (hours > 0) parts.push(`${hours}h`)
  if (rest > 0) parts.push(`${rest}m`)
  return parts.length === 0 ? '0m' : parts.slice(0, 2).join(' ')
}

export function timelineChips(item: Pick<JobItem, 'status_timeline' | 'status_enum'>): TimelineChip[] {
  const checkpoints = timelineCheckpoints(item.status_timeline)
  const final = isFinalStatus(item.status_enum)
  return checkpoints.map((checkpoint, index) => {
    const last = index === checkpoints.length - 1
    const time = formatCheckpointTime(checkpoint.at)
    const state = last && !final ? 'active' : 'completed'
    if (checkpoint.kind === 'restored') {
      return { key: `restored-${index}`, label: 'Restored', tooltip: RESTORED_TEXT, time, at: checkpoint.at, state }
    }
    return {
      key: `${checkpoint.status}-${index}`,
      label: CATEGORY_LABEL[statusCategory(checkpoint.status)],
      tooltip: tooltipLinesOf(checkpoint.status).filter((line) => line !== '').join(' '),
      time: state === 'active' ? `Since ${time}` : time,
      at: checkpoint.at,
      state,
    }
  })
}

const TRANSFER_STATUSES = new Set(['started', 'transferring', 'transferred'])

export function timelineRow(
  item: Pick<JobItem, 'status_timeline' | 'status_enum'>,
  expanded = false,
): TimelineRow {
  const all = timelineChips(item)
  const checkpoints = timelineCheckpoints(item.status_timeline)
  const statuses = checkpoints.flatMap((c) => (c.kind === 'status' ? [c.status] : []))
  const delivered = statuses.includes('completed')
  const withGaps = all.map((chip, index) => ({
    ...chip,
    gap: index === 0 ? null : elapsedText(all[index - 1]!.at, chip.at),
  }))
  let chips = withGaps
  let hidden: TimelineRow['hidden'] = null
  if (!expanded && all.length > 4) {
    const middle = all.slice(2, -2)
    hidden = {
      count: middle.length,
      span: elapsedText(middle[0]!.at, middle[middle.length - 1]!.at),
      afterIndex: 1,
    }
    chips = [...withGaps.slice(0, 2), ...withGaps.slice(-2)]
  }
  return {
    chips,
    hidden,
    pendingDelivered: !delivered,
    detailsUnavailable: delivered && !statuses.some((status) => TRANSFER_STATUSES.has(status)),
  }
}
