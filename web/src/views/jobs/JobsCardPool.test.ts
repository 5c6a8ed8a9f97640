import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { VueWrapper } from '@vue/test-utils'
import { defineComponent, h, provide } from 'vue'
import type { PropType } from 'vue'
import JobsPageSection from './JobsPageSection.vue'
import JobsCardPool from './JobsCardPool.vue'
import { createJobCardPool, JOB_CARD_POOL_KEY } from './cardPool.ts'
import type { PageSection } from './listingState.ts'
import type { JobsDisplay } from './jobsPreferences.ts'
import { beginDownloadRun, finishDownloadRun, state as downloads } from '../../downloads/downloadQueue.ts'
import { installFakeBridge } from '../../test-support/fakeBridge.ts'
import { FakeIntersectionObserver, forgetObserved, observedNow, report } from '../../test-support/fakeIntersectionObserver.ts'
import { makeJob, pageAnswer } from '../../test-support/jobFixture.ts'
import { mountWithApp } from '../../test-support/mountApp.ts'

// What a place measures with a card in it; an empty place has the height the pool gave it.
const CARD_HEIGHT = 180.5

// A list as the dashboard draws it: its page sections, then the pool of their cards.
const List = defineComponent({
  props: {
    sections: { type: Array as PropType<PageSection[]>, required: true },
    display: { type: String as PropType<JobsDisplay>, default: 'cards' },
  },
  setup(props) {
    provide(JOB_CARD_POOL_KEY, createJobCardPool(() => props.display))
    return () =>
      h('div', [
        ...props.sections.map((section) =>
          h(JobsPageSection, {
            key: section.page,
            section,
            display: props.display,
            mode: 'infinite',
            archived: [],
            secondsLeft: () => 0,
            batchRestore: false,
            restoring: false,
          }),
        ),
        h(JobsCardPool, { display: props.display }),
      ])
  },
})

let mounted: VueWrapper | null = null

beforeEach(() => {
  forgetObserved()
  vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver)
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    // A test puts an element above the window by its `data-top`.
    return new DOMRect(0, Number(this.dataset.top ?? 0), 800, this.querySelector('[data-job-card], [data-job-row]') ? CARD_HEIGHT : 0)
  })
  installFakeBridge({ commands: { 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null } })
})

afterEach(() => {
  mounted?.unmount()
  mounted = null
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
  for (const key of Object.keys(downloads.jobs)) delete downloads.jobs[key]
})

// One page of `count` items, each with a cover and a status timeline (a card or a row can open it).
function sectionOf(count: number): PageSection {
  const timeline = [{ created_at: '2026-12-01T10:00:00Z', from_status: null, to_status: 'created' }]
  const answer = pageAnswer(1, 1, count)
  const jobs = answer.data.map((job) => makeJob({ id: job.id, cover_250: `https://img.test/${job.id}.jpg`, status_timeline: timeline }))
  return { page: 1, jobs, pagination: answer.pagination }
}

async function mountList(section: PageSection, display: JobsDisplay = 'cards') {
  const { wrapper } = await mountWithApp(List, { props: { sections: [section], display }, attachTo: document.body })
  mounted = wrapper
  const root = wrapper.element as HTMLElement
  const place = (id: number): HTMLElement => {
    const found = root.querySelector<HTMLElement>(`[data-place-of="${id}"]`)
    if (found === null) throw new Error(`no place for item ${id}`)
    return found
  }
  const near = async (value: boolean, ...ids: number[]) => {
    report(value, ids.map(place))
    await flushPromises()
  }
  const cardIn = (id: number) => place(id).querySelector<HTMLElement>('[data-job-card], [data-job-row]')
  const cards = () => root.querySelectorAll('[data-job-card], [data-job-row]').length
  return { wrapper, place, near, cardIn, cards }
}

describe('the cards of a list', () => {
  it('are made only for the places near the window, and move on to the next items as the list scrolls', async () => {
    const { place, near, cardIn, cards } = await mountList(sectionOf(4))
    expect(observedNow().find((entry) => entry.target === place(1))?.observer.rootMargin).toBe('100% 0px')
    expect(cards()).toBe(0)
    expect(place(1).style.height).toBe('193px')

    await near(true, 1, 2)
    expect(cards()).toBe(2)
    expect(cardIn(1)?.dataset.jobId).toBe('1')
    expect(place(1).style.height).toBe('')
    expect(place(3).style.height).toBe('193px')

    // Item 1 scrolls out and item 3 in: the same card now shows item 3, and item 1 keeps its height.
    const first = cardIn(1)
    await near(false, 1)
    expect(cardIn(1)).toBe(first)
    await near(true, 3)
    expect(cards()).toBe(2)
    expect(cardIn(3)).toBe(first)
    expect(first?.dataset.jobId).toBe('3')
    expect(first?.textContent).toContain('Item 3')
    expect(first?.querySelector('img')?.getAttribute('src')).toBe('https://img.test/3.jpg')
    expect(cardIn(1)).toBeNull()
    expect(place(1).style.height).toBe(`${CARD_HEIGHT}px`)
  })

  it.each([
    ['card', 'cards', '[data-status-summary] button'],
    ['compact row', 'compact', 'button[aria-expanded]'],
  ] as const)('keep an open %s with its item when it leaves the window, and free it once it closes', async (_, display, opener) => {
    const { near, cardIn, cards } = await mountList(sectionOf(4), display)
    expect(cardIn(1)).toBeNull()
    await near(true, 1, 2)
    const open = cardIn(1)
    open?.querySelector<HTMLElement>(opener)?.click()
    await flushPromises()
    await near(false, 1, 2)
    await near(true, 3)
    expect(cardIn(1)).toBe(open)
    expect(cardIn(3)?.dataset.jobId).toBe('3')
    expect(cards()).toBe(2)

    open?.querySelector<HTMLElement>(opener)?.click()
    await flushPromises()
    await near(true, 4)
    expect(cardIn(4)).toBe(open)
    expect(cards()).toBe(2)
  })

  it('keep a card with its item while the item downloads', async () => {
    const { near, cardIn, cards } = await mountList(sectionOf(3))
    await near(true, 1)
    const card = cardIn(1)
    const run = beginDownloadRun('1', 'Item 1')
    await near(false, 1)
    await near(true, 2)
    expect(cardIn(1)).toBe(card)
    expect(cards()).toBe(2)
    if (run) finishDownloadRun('1', run)
    await near(false, 2)
    await near(true, 3)
    expect(cards()).toBe(2)
  })

  it('show the new item alone: no cover of the last item, and no failed cover of it either', async () => {
    const { near, cardIn } = await mountList(sectionOf(3))
    await near(true, 1, 2)
    const [card, other] = [cardIn(1), cardIn(2)]
    const picture = (of: HTMLElement | null) => of?.querySelector('img') ?? null
    const hidden = (of: HTMLElement | null) => picture(of)?.classList.contains('invisible')
    expect(hidden(card)).toBe(true)
    picture(card)?.dispatchEvent(new Event('load'))
    picture(other)?.dispatchEvent(new Event('error'))
    await flushPromises()
    expect(hidden(card)).toBe(false)
    expect(other?.querySelector('[data-cover-placeholder]')).not.toBeNull()

    // The card that showed item 1's cover hides its picture until item 3's has loaded.
    await near(false, 1, 2)
    await near(true, 3)
    expect(cardIn(3)).toBe(card)
    expect(picture(card)?.getAttribute('src')).toBe('https://img.test/3.jpg')
    expect(hidden(card)).toBe(true)
    picture(card)?.dispatchEvent(new Event('load'))
    await flushPromises()
    expect(hidden(card)).toBe(false)
    // The card whose cover failed tries item 1's.
    await near(true, 1)
    expect(cardIn(1)).toBe(other)
    expect(other?.querySelector('[data-cover-placeholder]')).toBeNull()
    expect(picture(other)?.getAttribute('src')).toBe('https://img.test/1.jpg')
  })

  it('wait out of sight when their item leaves the list, and go back to that item when it returns', async () => {
    const section = sectionOf(3)
    const { wrapper, near, cardIn, cards } = await mountList(section)
    await near(true, 1, 2)
    const second = cardIn(2)
    const [one, two, three] = section.jobs
    if (!one || !two || !three) throw new Error('three items')
    await wrapper.setProps({ sections: [{ ...section, jobs: [one, three] }] })
    await flushPromises()
    expect(wrapper.element.querySelector('[data-card-pool]')?.contains(second ?? null)).toBe(true)
    expect(cards()).toBe(2)

    await wrapper.setProps({ sections: [{ ...section, jobs: [one, two, three] }] })
    await near(true, 3, 2)
    expect(cardIn(2)).toBe(second)
    expect(cardIn(3)).not.toBeNull()
    expect(cards()).toBe(3)
  })

  it('keep what the user looks at in place when a card comes in above the window with another height', async () => {
    const scrolled = vi.spyOn(window, 'scrollBy').mockImplementation(() => {})
    const { place, near } = await mountList(sectionOf(3))
    place(1).dataset.top = '-400'
    await near(true, 1, 2)
    expect(scrolled.mock.calls).toEqual([[0, CARD_HEIGHT - 193]])
    // Below the window it only moves what comes after it.
    await near(true, 3)
    expect(scrolled).toHaveBeenCalledOnce()
  })

  it('are all made where the page cannot tell what is on screen', async () => {
    vi.stubGlobal('IntersectionObserver', undefined)
    const { cards } = await mountList(sectionOf(3))
    await flushPromises()
    expect(cards()).toBe(3)
  })
})
