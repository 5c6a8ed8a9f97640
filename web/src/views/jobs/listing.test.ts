import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { defineComponent } from 'vue'
import { pageFromRoute } from './pageRule.ts'
import { createListingState, pageRequest } from './listingState.ts'
import { createJobsListing } from './jobsListing.ts'
import { replacePageRoute } from './scrollFollower.ts'
import { followVisiblePage } from '../../components/listing/visiblePage.ts'
import { createTrashUndo } from './trashUndo.ts'
import { runBatchRestore } from './batchRestore.ts'
import { makeJob, pageAnswer } from '../../test-support/jobFixture.ts'
import type { JobsListAnswer, JobsPageRequest } from '../../types/records.ts'

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

beforeEach(() => localStorage.clear())

describe('the route page', () => {
  it.each([
    ['0', 1],
    ['-3', 1],
    ['abc', 1],
    ['2.7', 2],
    ['', 1],
    [undefined, 1],
    ['5', 5],
    [['3'], 3],
  ])('%j loads page %i', (param, page) => {
    expect(pageFromRoute(param)).toBe(page)
  })
})

describe('the page request', () => {
  it('sends a stored "date_removed" as "date_added" outside Trash only', () => {
    localStorage.setItem('jobs_sort', 'date_removed')
    const state = createListingState()
    expect(state.sort).toBe('date_removed')
    expect(pageRequest(state, 1).sort).toBe('date_added')
    state.filter.archive = true
    expect(pageRequest(state, 1).sort).toBe('date_removed')
  })

  it('sends categories outside movie mode and movie filters only in it', () => {
    const state = createListingState()
    state.filter.category_ids = [4]
    state.filter.movie_category_ids = [7]
    state.filter.movie_studio_id = 9
    expect(pageRequest(state, 2)).toMatchObject({ page: 2, category_ids: [4], movie_category_ids: null, movie_studio_id: null })
    state.filter.job_types = ['movie']
    expect(pageRequest(state, 1)).toMatchObject({ category_ids: null, movie_category_ids: [7], movie_studio_id: 9, job_types: ['movie'] })
    expect(pageRequest(state, 1)).not.toHaveProperty('job_status')
    state.plex_node_filter = 'without_plex_node'
    expect(pageRequest(state, 1)).toMatchObject({ plex_node_id: null, not_moved_to_plex_node: true })
  })
})

describe('loading pages', () => {
  it('drops the answer of a reload that a later reload replaced', async () => {
    const state = createListingState()
    const answers: Array<ReturnType<typeof deferred<JobsListAnswer>>> = []
    const listing = createJobsListing(state, {
      fetchPage: () => {
        const next = deferred<JobsListAnswer>()
        answers.push(next)
        return next.promise
      },
      subscribeJob: () => {},
    })
    state.page = 1
    const first = listing.fullReload()
    state.page = 2
    const second = listing.fullReload()
    answers[1]!.resolve(pageAnswer(2, 3))
    await second
    answers[0]!.resolve(pageAnswer(1, 3))
    await first
    expect(state.page_sections.map((s) => s.page)).toEqual([2])
    expect(state.data?.map((job) => job.id)).toEqual([4, 5, 6])
  })

  it.each([
    [false, null],
    [true, [1, 2, 3]],
  ])('a failed reload shows the error line; with keepData %s the items shown are %j', async (keepData, shown) => {
    const state = createListingState()
    let fail = false
    const listing = createJobsListing(state, {
      fetchPage: async () => {
        if (fail) throw new Error('offline')
        return pageAnswer(1, 2)
      },
      subscribeJob: () => {},
    })
    await listing.fullReload()
    fail = true
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {})
    await listing.fullReload({ keepData })
    quiet.mockRestore()
    expect(state).toMatchObject({ error: true, loading: false, page_sections: [] })
    expect(state.data?.map((job) => job.id) ?? null).toEqual(shown)
  })

  it('loads neighbours once each and follows the page in view with replaced routes', async () => {
    const state = createListingState()
    const requests: JobsPageRequest[] = []
    const subscribed: number[] = []
    // The pages shown each time an earlier page was about to go above them.
    const prepended: number[][] = []
    const listing = createJobsListing(state, {
      fetchPage: async (request) => {
        requests.push(request)
        return pageAnswer(Number(request.page), 4)
      },
      subscribeJob: (id) => subscribed.push(id),
      beforePrepend: () => prepended.push(state.page_sections.map((s) => s.page)),
    })
    state.page = 2
    await listing.fullReload()
    await Promise.all([listing.loadNext(), listing.loadNext()])
    await listing.loadPrevious()
    await listing.loadPrevious() // page 1 has no earlier page
    expect(requests.map((r) => r.page)).toEqual([2, 3, 1])
    expect(prepended).toEqual([[2, 3]])
    expect(state.page_sections.map((s) => s.page)).toEqual([1, 2, 3])
    expect(subscribed).toHaveLength(9)
    expect(state.pagination).toMatchObject({ from: 1, to: 9, previous_page: null, next_page: 4 })

    const View = defineComponent({ render: () => null })
    const history = createMemoryHistory()
    const router = createRouter({
      history,
      routes: [
        { path: '/', component: View },
        { path: '/jobs', component: View, children: [{ path: ':page', component: View }] },
      ],
    })
    await router.push('/')
    await router.push({ path: '/jobs/2', query: { job: '5' } })
    const replace = vi.spyOn(router, 'replace')
    const push = vi.spyOn(router, 'push')
    const boxes = (scrolled: number) =>
      state.page_sections.map((section, i) => ({ page: section.page, top: i * 1000 - scrolled, bottom: (i + 1) * 1000 - scrolled }))
    for (const scrolled of [1000, 1600, 2100, 1200, 900, 100]) {
      followVisiblePage(state, {
        measure: () => boxes(scrolled),
        windowHeight: () => 800,
        recompute: listing.recompute,
        replaceRoute: (page) => void replacePageRoute(router, router.currentRoute.value, page),
      })
      await router.isReady()
      await new Promise((resolve) => setTimeout(resolve))
    }
    expect(replace.mock.calls.map(([to]) => (to as { path: string }).path)).toEqual(['/jobs/3', '/jobs/2', '/jobs'])
    expect(push).not.toHaveBeenCalled()
    expect(router.currentRoute.value.fullPath).toBe('/jobs?job=5')
    expect(state.pagination.current_page).toBe(1)
    router.back()
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(router.currentRoute.value.path).toBe('/')
  })
})

describe('moving to Trash', () => {
  afterEach(() => vi.useRealTimers())

  async function setup() {
    vi.useFakeTimers()
    const state = createListingState()
    const listing = createJobsListing(state, { fetchPage: async () => pageAnswer(1, 1, 4), subscribeJob: () => {} })
    await listing.fullReload()
    const calls: boolean[] = []
    const alerts: string[] = []
    const clock = { now: Date.now() }
    const undo = createTrashUndo(
      state,
      {
        toggleArchive: async (job) => {
          calls.push(job.is_in_archive)
          return {}
        },
        recompute: listing.recompute,
        alert: (title) => alerts.push(title),
        afterMove: () => {},
      },
      clock,
    )
    return { state, undo, calls, alerts }
  }

  it('restores at the old index when undone at 1 s left, and the row is gone after 60 s', async () => {
    const { state, undo, calls } = await setup()
    const job = state.data![2]!
    await undo.toggle(job)
    expect(state.data!.map((j) => j.id)).toEqual([1, 2, 4])
    expect(state.archived).toHaveLength(1)
    vi.advanceTimersByTime(59_000)
    expect(undo.secondsLeft(state.archived[0]!)).toBe(1)
    await undo.toggle(state.archived[0]!.job)
    expect(calls).toEqual([false, true])
    expect(state.data!.map((j) => j.id)).toEqual([1, 2, 3, 4])
    expect(state.archived).toEqual([])

    await undo.toggle(state.data![0]!)
    vi.advanceTimersByTime(60_000)
    expect(state.archived).toEqual([])
    expect(state.data!.map((j) => j.id)).toEqual([2, 3, 4])
  })

  it('puts the item back and alerts when the move fails', async () => {
    const { state, undo, alerts } = await setup()
    const failing = createTrashUndo(
      state,
      { toggleArchive: async () => Promise.reject({ response: { data: { message: 'Trash is full' } } }), recompute: () => (state.data = state.page_sections.flatMap((s) => s.jobs)), alert: (t, text) => alerts.push(`${t}: ${text}`), afterMove: () => {} },
      { now: Date.now() },
    )
    await failing.toggle(state.data![1]!)
    expect(state.data!.map((j) => j.id)).toEqual([1, 2, 3, 4])
    expect(state.archived).toEqual([])
    expect(alerts).toEqual(["Can't archive this job: Trash is full"])
    undo.dispose()
  })

  it('refuses an item with an AI Enhance order in progress', async () => {
    const { state, undo, calls, alerts } = await setup()
    state.data![0]!.job_convert_ai = { is_in_progress: true, is_completed: false }
    await undo.toggle(state.data![0]!)
    expect(calls).toEqual([])
    expect(alerts).toEqual(['AI Enhance order in progress'])
  })
})

describe('batch restore', () => {
  const removed = [
    makeJob({ id: 1, status: 'removed', job_type: 'siterip' }),
    makeJob({ id: 1, status: 'removed', job_type: 'siterip' }),
    makeJob({ id: 2, status: 'removed', job_type: 'upload' }),
    makeJob({ id: 3, status: 'removed', job_type: 'movie' }),
  ]

  it('sends nothing when the filter changed while the confirmation was open', async () => {
    let filter = 'removed'
    const restoreJobs = vi.fn()
    const sent = await runBatchRestore(removed, 2, {
      confirm: async (texts) => {
        expect(texts.text).toBe('Restore 2 removed items on page 2 and download them again? Restoring uses space on your plan.')
        filter = 'completed'
        return true
      },
      snapshot: () => filter,
      restoreJobs,
      alert: () => {},
      toast: () => {},
      afterRestore: async () => {},
    })
    expect(sent).toBe(false)
    expect(restoreJobs).not.toHaveBeenCalled()
  })

  it('reports partial failures with their distinct messages', async () => {
    const alerts: string[] = []
    await runBatchRestore(removed, 1, {
      confirm: async () => true,
      snapshot: () => 'same',
      restoreJobs: async (ids) => {
        expect(ids).toEqual([1, 3])
        return { status: true, results: [{ id: 1, status: true }, { id: 3, status: false }] }
      },
      alert: (title, text) => alerts.push(`${title} / ${text}`),
      toast: () => {},
      afterRestore: async () => {},
    })
    expect(alerts).toEqual(['Some items could not be restored / 1 item restored for download. 1 could not be restored. Please try again.'])
  })
})
