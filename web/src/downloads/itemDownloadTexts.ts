// The fixed texts of the item download control, by state.
import { prettyBytes } from '../components/prettyBytes.ts'
import type { DownloadItem, DownloadRoute } from './useItemDownload.ts'

export const SAVED_TOOLTIP = 'Every file is on this computer'
export const DIRECT_TOOLTIP = 'Download straight from storage to this computer'
export const ARCHIVED_TOOLTIP = 'Unarchive first to download'
export const UNDELIVERED_TOOLTIP = 'Ready to download when the item is delivered'
export const HOP_TOOLTIP =
  'Download through HOP, an encrypted relay that resumes saved parts. Try it when Download is slow'
export const HOP_ERROR_TOOLTIP = 'HOP download interrupted. Press to try again, or use Download'

/** "↓" and the rounded speed; empty when nothing moves. */
export function speedText(bytesPerSecond: number): string {
  const rounded = Math.round(bytesPerSecond)
  return rounded > 0 ? '↓ ' + prettyBytes(rounded) : ''
}

export function deliveryTooltip(item: DownloadItem): string {
  return item.is_in_archive ? ARCHIVED_TOOLTIP : UNDELIVERED_TOOLTIP
}

export function directTooltip(item: DownloadItem): string {
  return item.is_completed && !item.is_in_archive ? DIRECT_TOOLTIP : deliveryTooltip(item)
}

export interface RunningTextInput {
  stopping: boolean
  preparing: boolean
  waiting: boolean
  percent: number
  route: DownloadRoute
  speedBytes: number
}

/** What the running texts read of the item control's state. */
export interface RunningDownload {
  stopping: boolean
  preparing: boolean
  waitingForFirstPart: boolean
  route: DownloadRoute
  figures: { percent: number; speedBytes: number }
}

export function runningTextOf(download: RunningDownload): RunningTextInput {
  return {
    stopping: download.stopping,
    preparing: download.preparing,
    waiting: download.waitingForFirstPart,
    percent: download.figures.percent,
    route: download.route,
    speedBytes: download.figures.speedBytes,
  }
}

export function rowStatusText(input: RunningTextInput): string {
  if (input.stopping) return 'Stopping…'
  if (input.preparing) return 'Preparing…'
  if (input.waiting) return 'Waiting…'
  return String(Math.round(input.percent)) + '%'
}

export function rowRunningTooltip(input: RunningTextInput): string {
  if (input.waiting) return 'Waiting for first part via HOP. Open the row for details'
  const rounded = Math.round(input.speedBytes)
  const speed = rounded > 0 ? ' · ' + prettyBytes(rounded) + '/s' : ''
  return 'Downloading' + (input.route === 'hop' ? ' via HOP' : ' directly') + speed + '. Open the row for details'
}

export function stackStatusText(input: RunningTextInput): string {
  if (input.stopping) return 'Stopping…'
  if (input.preparing) return 'Preparing files…'
  if (input.waiting) return 'Waiting…'
  return 'Downloading'
}
