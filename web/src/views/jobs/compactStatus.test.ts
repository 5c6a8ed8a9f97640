import { describe, expect, it } from 'vitest'
import { compactStatusChip, progressPercent } from './compactStatus.ts'
import { makeJob } from '../../test-support/jobFixture.ts'

describe('the compact status chip', () => {
  it.each([
    [{ plex_node_removed_at: '2026-10-01', status: 'completed', status_enum: 'error_file_not_found' }, 'Deleted with box', 'slate'],
    [{ status_enum: 'error_file_not_found', is_drive_fail: true }, 'Unavailable', 'rose'],
    [{ is_drive_fail: true, is_in_archive: true }, 'Drive failure', 'rose'],
    [{ is_in_archive: true, is_completed: true }, 'In Trash', 'slate'],
    [{ status_enum: 'removed', is_completed: true }, 'Removed', 'slate'],
    [{ is_completed: true, is_paused: true }, 'Delivered', 'emerald'],
    [{ status_enum: 'created', is_paused: true }, 'Paused', 'amber'],
    [{ status_enum: 'error_transfer_failed', is_source_maintenance: true }, 'Delivery unavailable', 'rose'],
    [{ status_enum: 'transferring', is_source_maintenance: true }, 'Transferring', 'orange'],
    [{ status_enum: 'initialized' }, 'Queued', 'slate'],
    [{ status_enum: 'transferred' }, 'Transferred', 'indigo'],
    [{ status_enum: 'something_new', status: 'Checking source' }, 'Checking source', 'slate'],
  ])('%j reads %s', (fields, label, tone) => {
    expect(compactStatusChip(makeJob({ id: 1, is_completed: false, ...fields }))).toMatchObject({ label, tone })
  })

  it.each([
    [{ is_completed: true, percent: 12 }, 100],
    [{ percent: 41.6 }, 42],
    [{ percent: 140 }, 100],
    [{ percent: -3 }, 0],
  ])('bar of %j is %i', (fields, percent) => {
    expect(progressPercent(makeJob({ id: 1, is_completed: false, ...fields }))).toBe(percent)
  })
})
