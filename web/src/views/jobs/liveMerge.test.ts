import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import type { VueWrapper } from '@vue/test-utils'
import JobLi from './JobLi.ts'
import { createJobsListing } from './jobsListing.ts'
import { createListingState } from './listingState.ts'
import { readJobChange } from '../../services/jobAnswers.ts'
import { installFakeBridge } from '../../test-support/fakeBridge.ts'
import { pageAnswer } from '../../test-support/jobFixture.ts'
import { mountWithApp } from '../../test-support/mountApp.ts'

let mounted: VueWrapper | null = null
afterEach(() => {
  mounted?.unmount()
  mounted = null
})

async function shownCard() {
  installFakeBridge({ commands: { 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null } })
  const state = createListingState()
  const listing = createJobsListing(state, { fetchPage: async () => pageAnswer(1, 1, 2), subscribeJob: () => {} })
  await listing.fullReload()
  const item = state.data?.[0]
  if (!item) throw new Error('no item listed')
  const { wrapper } = await mountWithApp(JobLi, { props: { tj: item, display: 'cards' } })
  mounted = wrapper
  return { wrapper, listing, item }
}

describe('a pushed item change on a shown card', () => {
  it('changes the status the card shows and keeps the fields the message does not carry', async () => {
    const { wrapper, listing, item } = await shownCard()
    expect(wrapper.text()).toContain('Item 1')
    const change = readJobChange({ id: item.id, status_enum: 'transferring', status: 'Transferring', is_completed: false, percent: 42 })
    if (change === null) throw new Error('change not read')
    expect(listing.merge(change)).toBe(true)
    await nextTick()
    expect(item.percent).toBe(42)
    expect(item.title).toBe('Item 1')
    expect(item.job_type).toBe('siterip')
    expect(wrapper.text()).toContain('Item 1')
    expect(wrapper.text()).toMatch(/transferring/i)
  })

  it('reads only the carried fields, each as a full record reads it', () => {
    expect(readJobChange({ id: 7, percent: 'x', title: 'T' })).toEqual({ id: 7, percent: 0, title: 'T' })
    expect(readJobChange({ status: 'completed' })).toBeNull()
  })
})
