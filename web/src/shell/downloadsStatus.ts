// The downloads status line of the settings row, computed from the download queue's views.
import { prettyBytes, prettySpeed } from '../components/prettyBytes.ts'

export type DownloadsTone = 'idle' | 'preparing' | 'waiting' | 'active'

/** The queue's figures over every file of every download. */
export interface DownloadsSummary {
  queuedFilesCount: number
  activeFilesCount: number
  /** Bytes per second. */
  totalSpeedBytes: number
}

/** The byte figures of one download row. */
export interface DownloadsProgressRow {
  totalBytes: number
  transferredBytes: number
}

export interface DownloadsStatus {
  tone: DownloadsTone
  headline: string
  /** "· 2 queued" while files are queued, else null. */
  queued: string | null
  /** 0 to 100. */
  percent: number
  /** The meter's tooltip; null when the meter is an empty track. */
  meterTitle: string | null
  speed: string
  toggleLabel: string
}

export function downloadsTone(itemCount: number, summary: DownloadsSummary): DownloadsTone {
  if (itemCount === 0) return 'idle'
  if (summary.activeFilesCount > 0) return 'active'
  if (summary.queuedFilesCount === 0) return 'preparing'
  return 'waiting'
}

function headline(tone: DownloadsTone, summary: DownloadsSummary): string {
  switch (tone) {
    case 'idle':
      return 'Nothing downloading'
    case 'preparing':
      return 'Preparing download…'
    case 'waiting':
      return 'Waiting to start'
    case 'active':
      return String(summary.activeFilesCount) + ' downloading'
  }
}

function sum(rows: readonly DownloadsProgressRow[], pick: (row: DownloadsProgressRow) => number): number {
  return rows.reduce((total, row) => total + pick(row), 0)
}

export function overallPercent(rows: readonly DownloadsProgressRow[]): number {
  const total = sum(rows, (row) => row.totalBytes)
  if (!(total > 0)) return 0
  return Math.min(100, (100 * sum(rows, (row) => row.transferredBytes)) / total)
}

export function itemsToggleLabel(count: number): string {
  if (count === 0) return 'No items'
  return count === 1 ? '1 item' : String(count) + ' items'
}

export function downloadsStatus(rows: readonly DownloadsProgressRow[], summary: DownloadsSummary): DownloadsStatus {
  const tone = downloadsTone(rows.length, summary)
  const metered = tone === 'active' || tone === 'waiting'
  const transferred = Math.round(sum(rows, (row) => row.transferredBytes))
  return {
    tone,
    headline: headline(tone, summary),
    queued: summary.queuedFilesCount > 0 ? '· ' + String(summary.queuedFilesCount) + ' queued' : null,
    percent: metered ? overallPercent(rows) : 0,
    meterTitle: metered ? prettyBytes(transferred) + ' of ' + prettyBytes(sum(rows, (row) => row.totalBytes)) : null,
    speed: '↓' + prettySpeed(summary.totalSpeedBytes),
    toggleLabel: itemsToggleLabel(rows.length),
  }
}
