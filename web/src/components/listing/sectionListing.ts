// A listing shown as sections, one per loaded page: full reloads numbered by a request counter
// so that answers of superseded loads are dropped, and the earlier and later pages of infinite
// scrolling, each kept as a section of its own.
import type { Pagination } from '../../types/records.ts'
import { createRequestCounter } from '../../views/jobs/requestCounter.ts'

export interface ListingSection<T> {
  page: number
  records: T[]
  pagination: Pagination
}

export interface SectionListingState<T> {
  loading: boolean
  loading_previous: boolean
  loading_next: boolean
  page: number
  page_sections: ListingSection<T>[]
  visible_page: number
}

export interface SectionPage<T> {
  data: T[]
  pagination: Pagination
}

export interface SectionListingDeps<T, A extends SectionPage<T>> {
  fetchPage(page: number): Promise<A>
  /** Every answer, of full reloads and neighbour pages alike. */
  onAnswer?(answer: A, full: boolean): void
  /** Runs after the view has rendered a change (the visible page is measured then). */
  afterRender?(): Promise<void> | void
}

export interface SectionListing {
  fullReload(): Promise<void>
  loadNext(): Promise<void>
  loadPrevious(): Promise<void>
}

export function emptyPagination(): Pagination {
  return { from: 0, to: 0, total: 0, current_page: 1, total_pages: 0, previous_page: null, next_page: null }
}

/** The strip's range over all loaded sections, with the visible page as the current one. */
export function sectionsPagination<T>(sections: ListingSection<T>[], visiblePage: number): Pagination {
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

export function createSectionListing<T, A extends SectionPage<T>>(
  state: SectionListingState<T>,
  deps: SectionListingDeps<T, A>,
): SectionListing {
  const counter = createRequestCounter()
  let ticket = 0

  async function fullReload() {
    ticket = counter.next()
    const mine = ticket
    state.loading = true
    state.loading_next = false
    state.loading_previous = false
    try {
      const answer = await deps.fetchPage(state.page)
      if (!counter.isCurrent(mine)) return
      state.page_sections = [{ page: state.page, records: answer.data, pagination: answer.pagination }]
      state.visible_page = state.page
      state.loading = false
      deps.onAnswer?.(answer, true)
      await deps.afterRender?.()
    } catch (error) {
      if (!counter.isCurrent(mine)) return
      // The sections shown before stay.
      console.error('Failed to load the list', error)
      state.loading = false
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
      const answer = await deps.fetchPage(page)
      if (!counter.isCurrent(mine) || state.page_sections.some((section) => section.page === page)) return
      const section = { page, records: answer.data, pagination: answer.pagination }
      state.page_sections =
        direction === 'next' ? [...state.page_sections, section] : [section, ...state.page_sections]
      deps.onAnswer?.(answer, false)
      await deps.afterRender?.()
    } catch (error) {
      // The sentinel asks again on the next scroll.
      console.error('Failed to load more of the list', error)
    } finally {
      if (counter.isCurrent(mine)) state[flag] = false
    }
  }

  return {
    fullReload,
    loadNext: () => loadNeighbour('next'),
    loadPrevious: () => loadNeighbour('previous'),
  }
}
