// The trash line of an item's file list: how long until the service next removes trash files
// for good, or why nothing is counting down.

const MINUTE = 60_000

/** The trash figures of a file-list answer, as the list keeps them. */
export interface TrashFigures {
  hidden_files_count: number
  hidden_quarantine_pending_count: number
  hidden_quarantine_next_at: string | null
}

/** The remaining time rounded up to whole minutes (at least one), in its two largest units. */
export function remainingText(milliseconds: number): string {
  const minutes = Math.max(1, Math.ceil(milliseconds / MINUTE))
  const days = Math.floor(minutes / 1440)
  const hours = Math.floor((minutes % 1440) / 60)
  const rest = minutes % 60
  if (days > 0) return `${days}d ${hours}h`
  if (hours > 0) return `${hours}h ${rest}m`
  return `${rest}m`
}

/** The status text beside the trash switch, or null while the trash is empty. */
export function trashStatusText(figures: TrashFigures, now: number): string | null {
  if (figures.hidden_files_count <= 0) return null
  const pending = figures.hidden_quarantine_pending_count > 0
  const next = figures.hidden_quarantine_next_at === null ? NaN : Date.parse(figures.hidden_quarantine_next_at)
  if (pending && Number.isFinite(next)) {
    const left = next - now
    return left > 0 ? 'next delete in ' + remainingText(left) : 'next delete in progress'
  }
  return pending ? 'delete pending' : 'all trash files are already scheduled for delete'
}

const DATE_FORMAT = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' })

/** A trash date as the user reads it ("Mar 4, 2026, 3:05 PM"), or null when there is none. */
export function trashDateText(iso: string | null | undefined): string | null {
  const time = iso ? Date.parse(iso) : NaN
  return Number.isFinite(time) ? DATE_FORMAT.format(time) : null
}
