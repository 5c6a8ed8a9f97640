// Loading the dashboard's pages through the shared section listing: each page request carries
// the filters, every loaded item is asked for its live updates, and `data` and `pagination`
// follow the sections.
import { shallowReactive } from 'vue'
import type { JobChange } from '../../services/jobAnswers.ts'
import type { JobItem, JobsListAnswer, JobsPageRequest } from '../../types/records.ts'
import { createSectionListing, sectionsPagination } from '../../components/listing/sectionListing.ts'
import { pageRequest } from './listingState.ts'
import type { ListingState, PageSection } from './listingState.ts'
import { mergeEverywhere } from './mergeJob.ts'

export interface ListingDeps {
  fetchPage(request: JobsPageRequest): Promise<JobsListAnswer>
  /** Asks the live updates for changes of an item. */
  subscribeJob(id: number): void
  /** Runs after the view has rendered a change (the visible page is measured then). */
  afterRender?(): Promise<void> | void
  /** Runs just before an earlier page is put above the others. */
  beforePrepend?(): void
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
  // A change of an item replaces whole fields (mergeInto), so only the fields are reactive:
  // the records they hold stay plain, and reading them makes no proxy that lives on with
  // the item after its card is gone.
  return jobs.map((job) => shallowReactive(job))
}

export function createJobsListing(state: ListingState, deps: ListingDeps): JobsListing {
  // Whether the latest full reload keeps the shown items, also when it fails.
  let keepData = false

  function recompute() {
    state.data = state.page_sections.flatMap((section) => section.jobs)
    state.pagination = sectionsPagination(state.page_sections, state.visible_page)
  }

  function takeCounts(answer: JobsListAnswer) {
    state.job_status_counts = answer.job_status_counts
    state.plex_transfer_status_counts = answer.plex_transfer_status_counts
    state.plex_storage_transfer_status_counts = answer.plex_storage_transfer_status_counts
  }

  const sections = createSectionListing<PageSection, JobsListAnswer>(state, {
    fetchPage: (page) => deps.fetchPage(pageRequest(state, page)),
    toSection: (page, answer) => ({ page, jobs: prepared(answer.data), pagination: answer.pagination }),
    onAnswer(answer, section, full) {
      if (full) takeCounts(answer)
      recompute()
      for (const job of section.jobs) deps.subscribeJob(job.id)
    },
    onFailure() {
      state.error = true
      if (!keepData) state.data = null
    },
    afterRender: deps.afterRender,
    beforePrepend: deps.beforePrepend,
  })

  function fullReload(options: { keepData?: boolean } = {}) {
    keepData = options.keepData ?? false
    state.error = false
    state.page_sections = []
    if (!keepData) state.data = null
    return sections.fullReload()
  }

  return {
    fullReload,
    loadNext: sections.loadNext,
    loadPrevious: sections.loadPrevious,
    merge: (fresh) => mergeEverywhere([state.data, ...state.page_sections.map((s) => s.jobs)], fresh),
    recompute,
    currentTicket: sections.currentTicket,
    isCurrent: sections.isCurrent,
  }
}
