import { describe, expect, it } from 'vitest'
import { downloadsStatus } from './downloadsStatus.ts'
import type { DownloadsProgressRow, DownloadsStatus, DownloadsSummary } from './downloadsStatus.ts'

const MiB = 1024 * 1024
const summary = (queued: number, active: number, speed = 0): DownloadsSummary => ({
  queuedFilesCount: queued,
  activeFilesCount: active,
  totalSpeedBytes: speed,
})
const row = (totalBytes: number, transferredBytes = 0): DownloadsProgressRow => ({ totalBytes, transferredBytes })

describe('downloadsStatus', () => {
  it.each<[string, DownloadsProgressRow[], DownloadsSummary, Partial<DownloadsStatus>]>([
    [
      'no downloads',
      [],
      summary(0, 0),
      { tone: 'idle', headline: 'Nothing downloading', queued: null, percent: 0, meterTitle: null, speed: '↓0 B/s', toggleLabel: 'No items' },
    ],
    [
      'downloads whose file lists are still empty',
      [row(0), row(0)],
      summary(0, 0),
      { tone: 'preparing', headline: 'Preparing download…', queued: null, meterTitle: null, toggleLabel: '2 items' },
    ],
    [
      'files queued and none running',
      [row(4 * MiB)],
      summary(3, 0),
      { tone: 'waiting', headline: 'Waiting to start', queued: '· 3 queued', percent: 0, meterTitle: '0 B of 4 MB', toggleLabel: '1 item' },
    ],
    [
      'one file downloading, one queued',
      [row(4 * MiB, MiB), row(4 * MiB, MiB)],
      summary(1, 1, 1.5 * MiB),
      { tone: 'active', headline: '1 downloading', queued: '· 1 queued', percent: 25, meterTitle: '2 MB of 8 MB', speed: '↓1.5 MB/s' },
    ],
    [
      'transferred bytes rounded to whole bytes in the tooltip',
      [row(2048, 1023.6)],
      summary(0, 2, 0.4),
      { tone: 'active', headline: '2 downloading', meterTitle: '1 KB of 2 KB', speed: '↓0 B/s' },
    ],
    [
      'more transferred than announced caps at 100',
      [row(100, 150)],
      summary(0, 1),
      { percent: 100 },
    ],
    [
      'active with unknown sizes',
      [row(0, 0)],
      summary(0, 1),
      { percent: 0, meterTitle: '0 B of 0 B' },
    ],
  ])('%s', (_name, rows, totals, expected) => {
    expect(downloadsStatus(rows, totals)).toMatchObject(expected)
  })
})
