import { describe, expect, it } from 'vitest'
import { trashStatusText } from './trashCountdown.ts'

const NOW = Date.parse('2026-03-01T12:00:00Z')
const at = (ms: number) => new Date(NOW + ms).toISOString()
const MIN = 60_000
const HOUR = 60 * MIN
const DAY = 24 * HOUR

describe('trashStatusText', () => {
  it.each([
    ['two and a half days', at(2.5 * DAY), 'next delete in 2d 12h'],
    ['thirty seconds, rounded up to a minute', at(30_000), 'next delete in 1m'],
    ['one millisecond', at(1), 'next delete in 1m'],
    ['a minute and a second, rounded up', at(MIN + 1000), 'next delete in 2m'],
    ['hours and minutes below a day', at(5 * HOUR + 7 * MIN), 'next delete in 5h 7m'],
    ['exactly one day', at(DAY), 'next delete in 1d 0h'],
    ['a time already passed', at(-MIN), 'next delete in progress'],
    ['the very moment', at(0), 'next delete in progress'],
  ])('%s', (_name, next, text) => {
    expect(trashStatusText({ hidden_files_count: 3, hidden_quarantine_pending_count: 2, hidden_quarantine_next_at: next }, NOW)).toBe(text)
  })

  it.each([
    ['pending files without a known time', 2, null, 'delete pending'],
    ['pending files with an unreadable time', 2, 'soon', 'delete pending'],
    ['every trash file already scheduled', 0, at(DAY), 'all trash files are already scheduled for delete'],
  ])('%s', (_name, pending, next, text) => {
    expect(trashStatusText({ hidden_files_count: 2, hidden_quarantine_pending_count: pending, hidden_quarantine_next_at: next }, NOW)).toBe(text)
  })

  it('says nothing while the trash is empty', () => {
    expect(trashStatusText({ hidden_files_count: 0, hidden_quarantine_pending_count: 1, hidden_quarantine_next_at: at(DAY) }, NOW)).toBeNull()
  })
})
