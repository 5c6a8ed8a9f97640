import { describe, expect, it } from 'vitest'
import { elapsedText, timelineCheckpoints, timelineChips, timelineRow } from './statusTimeline.ts'
import type { JobStatusChange } from '../../types/records.ts'

const change = (from: string | null, to: string, minute: number): JobStatusChange => ({
  from_status: from,
  to_status: to,
  created_at: new Date(Date.UTC(2026, 0, 5, 10, minute)).toISOString(),
})

describe('status timeline', () => {
  it('adds a restored checkpoint once and starts a fresh set of seen statuses', () => {
    const checkpoints = timelineCheckpoints([
      change(null, 'created', 0),
      change('created', 'started', 1),
      change('started', 'created', 2), // seen already: not added again
      change('created', 'removed', 3),
      change('removed', 'created', 4),
      change('removed', 'created', 5), // not twice in a row
      change('created', 'created', 6), // "created" is in the fresh set
      change('created', 'started', 7), // new set: added again
    ])
    expect(checkpoints.map((c) => (c.kind === 'restored' ? 'restored' : c.status))).toEqual([
      'created',
      'started',
      'removed',
      'restored',
      'started',
    ])
  })

  it.each([
    [0, '0m'],
    [59 * 1000, '0m'],
    [5 * 60_000, '5m'],
    [(2 * 60 + 3) * 60_000, '2h 3m'],
    [(3 * 1440 + 4 * 60 + 5) * 60_000, '3d 4h'],
    [(1440 + 7) * 60_000, '1d 7m'],
  ])('elapsed %i ms reads %s', (ms, text) => {
    expect(elapsedText('2026-01-01T00:00:00Z', new Date(Date.parse('2026-01-01T00:00:00Z') + ms).toISOString())).toBe(text)
  })

  it('keeps the last chip active unless the status is final', () => {
    const timeline = [change(null, 'created', 0), change('created', 'transferring', 9)]
    const running = timelineChips({ status_timeline: timeline, status_enum: 'transferring' })
    expect(running.at(-1)).toMatchObject({ label: 'Transferring', state: 'active', time: 'Since Jan 5, 10:09 AM' })
    const failed = timelineChips({ status_timeline: timeline, status_enum: 'error_transfer_failed' })
    expect(failed.at(-1)).toMatchObject({ state: 'completed', time: 'Jan 5, 10:09 AM' })
    expect(running[0]!.tooltip).not.toMatch(/<br|\n/)
  })

  it('collapses more than four chips and closes an undelivered row with a pending chip', () => {
    const timeline = ['created', 'started', 'transferring', 'transferred', 'removed', 'initialized'].map((s, i) =>
      change(null, s, i * 10),
    )
    const row = timelineRow({ status_timeline: timeline, status_enum: 'initialized' })
    expect(row.chips.map((c) => c.label)).toEqual(['Created', 'Started', 'Removed', 'Queued'])
    expect(row.hidden).toEqual({ count: 2, span: '10m', afterIndex: 1 })
    expect(row.pendingDelivered).toBe(true)
    expect(timelineRow({ status_timeline: timeline, status_enum: 'initialized' }, true).chips).toHaveLength(6)
  })

  it('says detailed checkpoints are unavailable for a delivery without transfer steps', () => {
    const row = timelineRow({ status_timeline: [change(null, 'created', 0), change('created', 'completed', 3)], status_enum: 'completed' })
    expect(row).toMatchObject({ pendingDelivered: false, detailsUnavailable: true })
    expect(row.chips[1]).toMatchObject({ label: 'Delivered', gap: '3m' })
  })
})
