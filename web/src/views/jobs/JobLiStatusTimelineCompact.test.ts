import { describe, expect, it } from 'vitest'
import JobLiStatusTimelineCompact from './JobLiStatusTimelineCompact.vue'
import { statusTooltipLines } from './statusCategories.ts'
import { makeJob } from '../../test-support/jobFixture.ts'
import { mountWithApp } from '../../test-support/mountApp.ts'

describe("a card's status summary", () => {
  it.each(['mouseenter', 'focus'] as const)('makes its tooltip when the pill first gets %s, with the fixed lines', async (event) => {
    const tj = makeJob({ id: 5, status_enum: 'transferring' })
    const { wrapper } = await mountWithApp(JobLiStatusTimelineCompact, { props: { tj, restorable: false, open: false, canOpen: true } })
    expect(wrapper.find('[role="tooltip"]').exists()).toBe(false)
    await wrapper.find('[data-status-summary] button').trigger(event)
    const lines = wrapper.findAll('[role="tooltip"] > span').map((line) => line.text())
    expect(lines).toEqual(statusTooltipLines(tj).map((line) => line.trim()))
    expect(lines.length).toBeGreaterThan(0)
    wrapper.unmount()
  })
})
