import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { VueWrapper } from '@vue/test-utils'
import JobsPageSection from './JobsPageSection.vue'
import { beginDownloadRun, finishDownloadRun, state as downloads } from '../../downloads/downloadQueue.ts'
import { installFakeBridge } from '../../test-support/fakeBridge.ts'
import { FakeIntersectionObserver, forgetObserved, observedNow, report } from '../../test-support/fakeIntersectionObserver.ts'
import { makeJob, pageAnswer } from '../../test-support/jobFixture.ts'
import { mountWithApp } from '../../test-support/mountApp.ts'

const SECTION_HEIGHT = 1234.5

let mounted: VueWrapper | null = null

beforeEach(() => {
  forgetObserved()
  vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver)
  installFakeBridge({ commands: { 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null } })
})

afterEach(() => {
  mounted?.unmount()
  mounted = null
  vi.unstubAllGlobals()
  for (const key of Object.keys(downloads.jobs)) delete downloads.jobs[key]
})

async function mountSection(display: 'cards' | 'compact' = 'cards') {
  // Items with a status timeline, which a card or a row can open.
  const timeline = [{ created_at: '2026-12-01T10:00:00Z', from_status: null, to_status: 'created' }]
  const answer = pageAnswer(2, 3, 3)
  const jobs = answer.data.map((job) => makeJob({ id: job.id, status_timeline: timeline }))
  const section = { page: 2, jobs, pagination: answer.pagination }
  const { wrapper } = await mountWithApp(JobsPageSection, {
    props: { section, display, mode: 'infinite', archived: [], secondsLeft: () => 0, batchRestore: false, restoring: false },
  })
  mounted = wrapper
  const element = wrapper.element as HTMLElement
  vi.spyOn(element, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 800, SECTION_HEIGHT))
  if (!observedNow().some((entry) => entry.target === element)) throw new Error('the section is not watched')
  const move = async (near: boolean) => {
    report(near, [element])
    await flushPromises()
  }
  return { wrapper, element, section, move }
}

const cardsOf = (wrapper: VueWrapper) => wrapper.findAll('[data-job-card], [data-job-row]').length

describe('a page section far from the window', () => {
  it('leaves its cards out and keeps the height it had, and shows them again when it comes near', async () => {
    const { wrapper, element, move } = await mountSection()
    expect(cardsOf(wrapper)).toBe(3)
    expect(observedNow().find((entry) => entry.target === element)?.observer.rootMargin).toBe('150% 0px')

    await move(false)
    expect(cardsOf(wrapper)).toBe(0)
    expect(element.style.height).toBe(`${SECTION_HEIGHT}px`)
    expect(element.dataset.pageSection).toBe('2')
    expect(element.hasAttribute('data-section-away')).toBe(true)

    await move(true)
    expect(cardsOf(wrapper)).toBe(3)
    expect(element.style.height).toBe('')
    expect(element.hasAttribute('data-section-away')).toBe(false)
  })

  it.each([
    ['card', 'cards', '[data-status-summary] button'],
    ['compact row', 'compact', '[data-job-row] button[aria-expanded]'],
  ] as const)('stays whole while a %s in it is open, and leaves once it closes', async (_, display, opener) => {
    const { wrapper, element, move } = await mountSection(display)
    await wrapper.find(opener).trigger('click')
    await move(false)
    expect(cardsOf(wrapper)).toBe(3)
    expect(element.style.height).toBe('')

    await wrapper.find(opener).trigger('click')
    await flushPromises()
    expect(cardsOf(wrapper)).toBe(0)
    expect(element.style.height).toBe(`${SECTION_HEIGHT}px`)
  })

  it('stays whole while one of its items downloads', async () => {
    const { wrapper, section, move } = await mountSection()
    const key = String(section.jobs[1]?.id)
    const run = beginDownloadRun(key, 'Item')
    await move(false)
    expect(cardsOf(wrapper)).toBe(3)
    if (run) finishDownloadRun(key, run)
    await flushPromises()
    expect(cardsOf(wrapper)).toBe(0)
  })

  it('keeps every card where the page cannot tell what is on screen', async () => {
    vi.stubGlobal('IntersectionObserver', undefined)
    const answer = pageAnswer(1, 1, 2)
    const { wrapper } = await mountWithApp(JobsPageSection, {
      props: { section: { page: 1, jobs: answer.data, pagination: answer.pagination }, display: 'cards', mode: 'infinite', archived: [], secondsLeft: () => 0, batchRestore: false, restoring: false },
    })
    mounted = wrapper
    expect(cardsOf(wrapper)).toBe(2)
  })
})
