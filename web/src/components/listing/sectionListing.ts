// A listing shown as sections, one per loaded page: full reloads numbered by a request counter
// so that answers of superseded loads are dropped, and the earlier and later pages of infinite
// scrolling, each kept as a section of its own. The dashboard and the AI Upscales tab both load
// their lists through it; each says what a section holds and what an answer changes besides.
import type { Pagination } from '../../types/records.ts'
import { createRequestCounter } from '../../views/jobs/requestCounter.ts'

/** A loaded page; the view adds its records under its own name (`jobs`, `packs`). */
export interface ListingSection {
  page: number
  pagination: Pagination
}

export interface SectionListingState<S extends ListingSection> {
  loading: boolean
  loading_previous: boolean
  loading_next: boolean
  page: number
  page_sections: S[]
  visible_page: number
}

export interface SectionPage {
  pagination: Pagination
}

export interface SectionListingDeps<S extends ListingSection, A extends SectionPage> {
  fetchPage(page: number): Promise<A>
  /** The section that a page's answer becomes. */
  toSection(page: number, answer: A): S
  /** Every fresh answer, once its section is shown: `full` for a full reload, else a neighbour page. */
  onAnswer?(answer: A, section: S, full: boolean): void
  /** A full reload that is still the latest failed. */
  onFailure?(): void
  /** Runs after the view has rendered a change (the visible page is measured then). */
  afterRender?(): Promise<void> | void
  /** Runs just before an earlier page is put above the others (the view keeps what the user looks at where it was). */
  beforePrepend?(): void
}

export interface SectionListing {
  fullReload(): Promise<void>
  loadNext(): Promise<void>
  loadPrevious(): Promise<void>
  /** The ticket of the full reload under way or last run; a later one makes it stale. */
  currentTicket(): number
  isCurrent(ticket: number): boolean
}

export function emptyPagination(): Pagination {
  return { from: 0, to: 0, total: 0, current_page: 1, total_pages: 0, previous_page: null, next_page: null }
}

/** The strip's range over all loaded sections, with the visible page as the current one. */
export function sectionsPagination(sections: readonly ListingSection[], visiblePage: number): Pagination {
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

export function createSectionListing<S extends ListingSection, A extends SectionPage>(
  state: SectionListingState<S>,
  deps: SectionListingDeps<S, A>,
): SectionListing {
  const counter = createRequestCounter()
  let ticket = 0

  async function fullReload() {
    ticket = counter.next()
    const mine = ticket
    state.loading = true
    // Neighbour loads of the old list are dropped when they answer.
    state.loading_next = false
    state.loading_previous = false
    try {
      const answer = await deps.fetchPage(state.page)
      if (!counter.isCurrent(mine)) return
      const section = deps.toSection(state.page, answer)
      state.page_sections = [section]
      state.visible_page = state.page
      state.loading = false
      deps.onAnswer?.(answer, section, true)
      await deps.afterRender?.()
    } catch (error) {
      if (!counter.isCurrent(mine)) return
      console.error('Failed to load the list', error)
      state.loading = false
      deps.onFailure?.()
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
      const section = deps.toSection(page, answer)
      if (direction === 'previous') deps.beforePrepend?.()
      state.page_sections =
        direction === 'next' ? [...state.page_sections, section] : [section, ...state.page_sections]
      deps.onAnswer?.(answer, section, false)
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
    currentTicket: () => ticket,
    isCurrent: (value) => counter.isCurrent(value),
  }
}
