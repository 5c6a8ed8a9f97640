// Short texts of the cards and rows: counts, sizes, relative times and type names.
import moment from 'moment'
import { prettyBytes } from '../../components/prettyBytes.ts'

export function plural(count: number, one: string, many: string = one + 's'): string {
  return `${count} ${count === 1 ? one : many}`
}

export function filesText(count: number): string {
  return plural(count, 'file')
}

/** "{n} files · {size}", the size only when known. */
export function filesAndSize(count: number, size: number): string {
  return size > 0 ? `${filesText(count)} · ${prettyBytes(size)}` : filesText(count)
}

export function timeAgo(at: string | null | undefined): string {
  if (!at) return ''
  const time = moment(at)
  return time.isValid() ? time.fromNow() : ''
}

export function shortDate(at: string | null | undefined): string {
  if (!at) return ''
  const time = moment(at)
  return time.isValid() ? time.format('MMM D, YYYY') : ''
}

/** Seconds as a humanized duration ("5 minutes", "an hour"). */
export function humanizeSeconds(seconds: number): string {
  return moment.duration(seconds, 'seconds').humanize()
}

const TYPE_CHIP: Record<string, string> = {
  upload: 'Upload',
  siterip: 'SiteRip',
  seedbox: 'Seedbox',
  movie: 'Movie',
}

export function typeChip(jobType: string): string {
  return TYPE_CHIP[jobType] ?? jobType.replaceAll('_', ' ')
}

export function thousands(value: number): string {
  return value.toLocaleString('en-US')
}
