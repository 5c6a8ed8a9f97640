import { describe, expect, it } from 'vitest'
import { applyFrame, applyProgress, concernsFile, emptyCompareState, readCompareState, toggleFrame } from './aiCompare.ts'

describe('comparison frames', () => {
  it('accepts five frames and refuses a sixth until one is let go', () => {
    const state = emptyCompareState()
    for (let frame = 1; frame <= 6; frame += 1) applyFrame(state, { frame, url: `https://s.test/${frame}.jpg` })
    expect([1, 2, 3, 4, 5].map((frame) => toggleFrame(state, frame))).toEqual([true, true, true, true, true])
    expect(toggleFrame(state, 6)).toBe(false)
    expect(toggleFrame(state, 2)).toBe(true)
    expect(toggleFrame(state, 6)).toBe(true)
    expect(state.selected).toEqual([1, 3, 4, 5, 6])
  })

  it('keeps frames in order, replaces a repeated one and drops addresses that are not web addresses', () => {
    const state = emptyCompareState()
    applyFrame(state, { frame: 3, url: 'https://s.test/3a.jpg' })
    applyFrame(state, { frame: 1, url: 'https://s.test/1.jpg' })
    applyFrame(state, { frame: 3, url: 'https://s.test/3b.jpg' })
    applyFrame(state, { frame: 2, url: 'javascript:alert(1)' })
    expect(state.frames).toEqual([
      { frame: 1, url: 'https://s.test/1.jpg' },
      { frame: 3, url: 'https://s.test/3b.jpg' },
    ])
  })

  it('moves from queued through generating to ready with the pushed progress', () => {
    const state = { ...emptyCompareState(), stage: 'queued' as const }
    applyProgress(state, { percent: 40 })
    expect(state).toMatchObject({ stage: 'generating', percent: 40 })
    applyProgress(state, { percent: 100 })
    expect(state.stage).toBe('ready')
  })

  it('reads the answer, keeping only chosen frames it lists', () => {
    const state = readCompareState({
      data: { state: 'ready', progress: 100, frames: [{ frame: 2, url: 'https://s.test/2.jpg' }], selected_frames: [2, 9] },
    })
    expect(state).toMatchObject({ stage: 'ready', percent: 100, selected: [2] })
  })

  it.each([
    [{ job_convert_file_id: 7 }, true],
    [{ job_convert_file_id: 8 }, false],
    [{ frame: 1 }, true],
  ])('a payload %j concerns file 7: %s', (payload, concerns) => {
    expect(concernsFile(payload, 7)).toBe(concerns)
  })
})
