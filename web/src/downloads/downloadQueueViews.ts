// What the views read of the download queue: one row per download in start order, totals
// over every file, and the HOP retry lines.
import { computed } from 'vue'
import { activeWorkCount, state } from './downloadQueueState.ts'
import type { DownloadFileRecord, DownloadRecord } from './downloadQueueState.ts'

export interface DownloadActiveFileView {
  id: string
  filename: string
  /** 0 to 100. */
  percent: number
  speedBytes: number
}

export interface DownloadJobView {
  id: string
  title: string
  stopping: boolean
  /** No files known yet. */
  preparing: boolean
  waitingForFirstPart: boolean
  /** Every file waits for a free HOP transfer slot. */
  waitingForSlot: boolean
  totalFilesCount: number
  completedFilesCount: number
  queuedFilesCount: number
  totalBytes: number
  transferredBytes: number
  /** 0 to 100. */
  percent: number
  speedBytes: number
  activeFiles: DownloadActiveFileView[]
}

export interface DownloadTotals {
  queuedFilesCount: number
  activeFilesCount: number
  totalSpeedBytes: number
}

export interface HopRetryNotice {
  /** The download key, "/" and the file id. */
  id: string
  filename: string
  message: string
}

function share(part: number, whole: number): number {
  return whole === 0 ? 0 : Math.min(100, (part / whole) * 100)
}

function transferredOf(file: DownloadFileRecord): number {
  return file.status === 'completed' ? file.filesize : Math.min(file.transferredBytes, file.filesize)
}

function jobView(record: DownloadRecord): DownloadJobView {
  const files = Object.values(record.files)
  const hop = record.viaHop && !record.stopping && files.length > 0
  const totalBytes = files.reduce((sum, file) => sum + file.filesize, 0)
  const transferredBytes = files.reduce((sum, file) => sum + transferredOf(file), 0)
  return {
    id: record.id,
    title: record.title,
    stopping: record.stopping,
    preparing: files.length === 0,
    waitingForFirstPart: hop && files.every((file) => file.status === 'queued'),
    waitingForSlot:
      hop &&
      files.some((file) => file.hopState === 'Waiting') &&
      files.every((file) => file.status === 'queued' && (file.hopState === undefined || file.hopState === 'Waiting')),
    totalFilesCount: files.length,
    completedFilesCount: files.filter((file) => file.status === 'completed').length,
    queuedFilesCount: files.filter((file) => file.status === 'queued').length,
    totalBytes,
    transferredBytes,
    percent: share(transferredBytes, totalBytes),
    speedBytes: files.reduce((sum, file) => sum + file.transferRateBytes, 0),
    activeFiles: files
      .filter((file) => file.status === 'active')
      .map((file) => ({
        id: file.id,
        filename: file.filename,
        percent: share(file.transferredBytes, file.filesize),
        speedBytes: file.transferRateBytes,
      })),
  }
}

// True while a queue operation runs or any download record exists.
export const downloadsBusy = computed(() => activeWorkCount() > 0 || Object.keys(state.jobs).length > 0)

export const downloadJobs = computed<DownloadJobView[]>(() =>
  Object.values(state.jobs)
    .slice()
    .sort((a, b) => a.startedAt - b.startedAt)
    .map(jobView),
)

export const downloadTotals = computed<DownloadTotals>(() => {
  const files = Object.values(state.jobs).flatMap((record) => Object.values(record.files))
  return {
    queuedFilesCount: files.filter((file) => file.status === 'queued').length,
    activeFilesCount: files.filter((file) => file.status === 'active').length,
    totalSpeedBytes: files.reduce((sum, file) => sum + file.transferRateBytes, 0),
  }
})

export const hopRetryNotices = computed<HopRetryNotice[]>(() =>
  Object.values(state.jobs)
    .filter((record) => record.viaHop && !record.stopping)
    .flatMap((record) =>
      Object.values(record.files).flatMap((file) => {
        const hopState = file.hopState
        if (typeof hopState !== 'object' || !('Retry' in hopState)) return []
        const { reason, attempt, limit, delay_secs } = hopState.Retry
        return [
          {
            id: record.id + '/' + file.id,
            filename: file.filename,
            message: reason + ' · Retry ' + attempt + ' of ' + limit + ' · ' + delay_secs + 's delay',
          },
        ]
      }),
    ),
)
