// Loading the dashboard's pages: full reloads numbered by the request counter, and the earlier
// and later pages of infinite scrolling, each kept as a section of its own.
import type { JobChange } from '../../services/jobAnswers.ts'
import type { JobItem, JobsListAnswer, JobsPageRequest, Pagination } from '../../types/records.ts'
import { createRequestCounter } from './requestCounter.ts'
import { emptyPagination, pageRequest } from './listingState.ts'
import type { ListingState, PageSection } from './listingState.ts'
import { mergeEverywhere } from './mergeJob.ts'

export interface ListingDeps {
  fetchPage(request: JobsPageRequest): Promise<JobsListAnswer>
  /** Asks the live updates for changes of an item. */
  subscribeJob(id: number): void
  /** Runs after the view has rendered a change (the visible page is measured then). */
  afterRender?(): Promise<void> | void
  /** Categories that no longer exist clear their filter; called with each fresh answer. */
  onAnswer?(answer: JobsListAnswer): void
}

export interface JobsListing {
  fullReload(options?: { keepData?: boolean }): Promise<void>
  loadNext(): Promise<void>
  loadPrevious(): Promise<void>
  merge(fresh: JobItem | JobChange): boolean
  /** Recomputes `data` and `pagination` from the sections. */
  recompute(): void
  /** The ticket of the full reload under way or last run; a later one makes it stale. */
  currentTicket(): number
  isCurrent(ticket: number): boolean
}

function prepared(jobs: JobItem[]): JobItem[] {
  // The desktop app never shows similar items.
  for (const job of jobs) job.similar = []
  return jobs
}

export function combinedPagination(sections: PageSection[], visiblePage: number): Pagination {
  const first = sections[0]
  const last = sections.at(-1)
  if (!first || !last) return emptyPagination()
  return {
    from: first.pagination.from,
    to: last.pagination.to,
    total: last.pagination.total,
    current_page: visiblePage,
    total_pages: last.pagination.total_pages,
    previous_page: first.pagination.previous_page,
    next_page: last.pagination.next_page,
  }
}

export function createJobsListing(state: ListingState, deps: ListingDeps): JobsListing {
  const counter = createRequestCounter()
  let ticket = 0

  function recompute() {
    state.data = state.page_sections.flatMap((section) => section.jobs)
    state.pagination = combinedPagination(state.page_sections, state.visible_page)
  }

  function takeCounts(answer: JobsListAnswer) {
    state.job_status_counts = answer.job_status_counts
    state.plex_transfer_status_counts = answer.plex_transfer_status_counts
    state.plex_storage_transfer_status_counts = answer.plex_storage_transfer_status_counts
  }

  function subscribeAll(jobs: JobItem[]) {
    for (const job of jobs) deps.subscribeJob(job.id)
  }

  async function fullReload({ keepData = false }: { keepData?: boolean } = {}) {
    ticket = counter.next()
    const mine = ticket
    state.error = false
    state.loading = true
    // Neighbour loads of the old list are dropped when they answer.
    state.loading_next = false
    state.loading_previous = false
    state.page_sections = []
    if (!keepData) state.data = null
    try {
      const answer = await deps.fetchPage(pageRequest(state, state.page))
      if (!counter.isCurrent(mine)) return
      const jobs = prepared(answer.data)
      state.page_sections = [{ page: state.page, jobs, pagination: answer.pagination }]
      takeCounts(answer)
      state.visible_page = state.page
      recompute()
      state.loading = false
      deps.onAnswer?.(answer)
      subscribeAll(jobs)
      await deps.afterRender?.()
    } catch (error) {
      if (!counter.isCurrent(mine)) return
      console.error('Failed to load the items', error)
      state.error = true
      state.loading = false
      if (!keepData) state.data = null
    }
  }

  async function loadNeighbour(direction: 'next' | 'previous') {
    const flag = direction === 'next' ? 'loading_next' : 'loading_previous'
    if (state.loading || state[flag]) return
    const edge = direction === 'next' ? state.page_sections.at(-1) : state.page_sections[0]
    const page = direction === 'next' ? edge?.pagination.next_page : edge?.pagination.previous_page
    if (!edge || page === null || page === undefined) return
    if (state.page_sections.some((section) => section.page === page)) return
    const mine = ticket
    state[flag] = true
    try {
      const answer = await deps.fetchPage(pageRequest(state, page))
      if (!counter.isCurrent(mine) || state.page_sections.some((section) => section.page === page)) return
      const jobs = prepared(answer.data)
      const section = { page, jobs, pagination: answer.pagination }
      state.page_sections =
        direction === 'next' ? [...state.page_sections, section] : [section, ...state.page_sections]
      recompute()
      subscribeAll(jobs)
      await deps.afterRender?.()
    } catch (error) {
      // The sentinel asks again on the next scroll.
      console.error('Failed to load more items', error)
    } finally {
      if (counter.isCurrent(mine)) state[flag] = false
    }
  }

  return {
    fullReload,
    loadNext: () => loadNeighbour('next'),
    loadPrevious: () => loadNeighbour('previous'),
    merge: (fresh) => mergeEverywhere([state.data, ...state.page_sections.map((s) => s.jobs)], fresh),
    recompute,
    currentTicket: () => ticket,
    isCurrent: (value) => counter.isCurrent(value),
  }
}
