import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createProgressCoalescer } from './progressCoalescer.ts'

type Payload = { job_file_id: number; percentage: number }

describe('progress coalescer', () => {
  let applied: Payload[]
  beforeEach(() => {
    vi.useFakeTimers()
    applied = []
  })
  afterEach(() => vi.useRealTimers())

  it('applies the first at once and the newest when the interval ends', () => {
    const coalescer = createProgressCoalescer<Payload>((payload) => applied.push(payload))
    coalescer.push({ job_file_id: 1, percentage: 10 })
    vi.advanceTimersByTime(100)
    coalescer.push({ job_file_id: 1, percentage: 20 })
    vi.advanceTimersByTime(100)
    coalescer.push({ job_file_id: 1, percentage: 30 })
    expect(applied.map((p) => p.percentage)).toEqual([10])
    vi.advanceTimersByTime(300)
    expect(applied.map((p) => p.percentage)).toEqual([10, 30])
    // A quiet interval ends the period: the next push shows at once.
    vi.advanceTimersByTime(500)
    coalescer.push({ job_file_id: 1, percentage: 40 })
    expect(applied.map((p) => p.percentage)).toEqual([10, 30, 40])
  })

  it('keeps files apart and forgets dropped and cancelled ones', () => {
    const coalescer = createProgressCoalescer<Payload>((payload) => applied.push(payload), 500)
    coalescer.push({ job_file_id: 1, percentage: 10 })
    coalescer.push({ job_file_id: 2, percentage: 5 })
    coalescer.push({ job_file_id: 3, percentage: 7 })
    coalescer.drop(3)
    vi.advanceTimersByTime(500)
    expect(applied).toEqual([{ job_file_id: 1, percentage: 10 }, { job_file_id: 2, percentage: 5 }])
    // The timer still runs from the flush at 500 ms: these wait, and the cancel forgets them.
    coalescer.push({ job_file_id: 1, percentage: 50 })
    coalescer.cancel()
    vi.advanceTimersByTime(1000)
    expect(applied.map((p) => p.percentage)).toEqual([10, 5])
    coalescer.push({ job_file_id: 1, percentage: 60 })
    expect(applied.map((p) => p.percentage)).toEqual([10, 5, 60])
  })
})
