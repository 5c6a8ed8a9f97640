// The dashboard's listing state and the page request built from it.
import { reactive } from 'vue'
import type { JobItem, JobsPageRequest, JobsSort, JobStatusCounts, Pagination, TitledRecord } from '../../types/records.ts'
import { emptyPagination } from '../../components/listing/sectionListing.ts'
import { effectiveSort, readDisplay, readPaginationMode, readSort } from './jobsPreferences.ts'
import type { JobsDisplay, PaginationMode } from './jobsPreferences.ts'

export interface PageSection {
  page: number
  jobs: JobItem[]
  pagination: Pagination
}

export type QuickFilter = 'favorites' | 'archive' | 'delivered' | 'ai' | 'activities'

export interface JobsFilter {
  q: string
  job_id: number | null
  favorites: boolean
  archive: boolean
  delivered: boolean
  ai: boolean
  activities: boolean
  category_ids: number[]
  movie_category_ids: number[]
  movie_studio_id: number | null
  job_types?: string[]
}

export const WITHOUT_PLEX_NODE = 'without_plex_node'
export type PlexNodeFilter = number | typeof WITHOUT_PLEX_NODE | null

/** One item moved to Trash in this view that still shows its undo row. */
export interface ArchivedEntry {
  job: JobItem
  page: number
  index: number
  expiresAt: number
}

export interface ListingState {
  loading: boolean
  loading_previous: boolean
  loading_next: boolean
  error: boolean
  data: JobItem[] | null
  page: number
  pagination: Pagination
  page_sections: PageSection[]
  visible_page: number
  pagination_mode: PaginationMode
  display: JobsDisplay
  sort: JobsSort
  filter: JobsFilter
  job_status: string | null
  job_status_counts: JobStatusCounts
  plex_node_filter: PlexNodeFilter
  plex_transfer_status: string | null
  plex_transfer_status_counts: Record<string, number>
  plex_storage_transfer_status_counts: Record<string, number>
  categories: TitledRecord[]
  movieCategories: TitledRecord[]
  movieStudios: TitledRecord[]
  archived: ArchivedEntry[]
}

export function zeroStatusCounts(): JobStatusCounts {
  return {
    all: 0,
    created: 0,
    started: 0,
    transferring: 0,
    transferred: 0,
    completed: 0,
    removed: 0,
    error_unavailable: 0,
    error_transfer_failed: 0,
  }
}

export function emptyFilter(): JobsFilter {
  return {
    q: '',
    job_id: null,
    favorites: false,
    archive: false,
    delivered: false,
    ai: false,
    activities: false,
    category_ids: [],
    movie_category_ids: [],
    movie_studio_id: null,
  }
}

export function createListingState(): ListingState {
  return reactive({
    loading: false,
    loading_previous: false,
    loading_next: false,
    error: false,
    data: null,
    page: 1,
    pagination: emptyPagination(),
    page_sections: [],
    visible_page: 1,
    pagination_mode: readPaginationMode(),
    display: readDisplay(),
    sort: readSort(),
    filter: emptyFilter(),
    job_status: null,
    job_status_counts: zeroStatusCounts(),
    plex_node_filter: null,
    plex_transfer_status: null,
    plex_transfer_status_counts: {},
    plex_storage_transfer_status_counts: {},
    categories: [],
    movieCategories: [],
    movieStudios: [],
    archived: [],
  })
}

/** Movie mode: the type filter is exactly the movies. */
export function isMovieMode(filter: JobsFilter): boolean {
  return filter.job_types?.length === 1 && filter.job_types[0] === 'movie'
}

export function pageRequest(state: ListingState, page: number): JobsPageRequest {
  const { filter } = state
  const movieMode = isMovieMode(filter)
  const node = state.plex_node_filter
  const request: JobsPageRequest = {
    page,
    q: filter.q,
    favorites: filter.favorites,
    delivered: filter.delivered,
    archive: filter.archive,
    ai: filter.ai,
    category_ids: !movieMode && filter.category_ids.length > 0 ? [...filter.category_ids] : null,
    movie_category_ids: movieMode && filter.movie_category_ids.length > 0 ? [...filter.movie_category_ids] : null,
    movie_studio_id: movieMode ? filter.movie_studio_id : null,
    plex_node_id: typeof node === 'number' ? node : null,
    not_moved_to_plex_node: node === WITHOUT_PLEX_NODE,
    sort: effectiveSort(state.sort, filter.archive),
  }
  if (filter.job_id !== null) request.job_id = filter.job_id
  if (filter.job_types !== undefined) request.job_types = [...filter.job_types]
  if (state.plex_transfer_status !== null) request.plex_transfer_status = state.plex_transfer_status
  if (state.job_status !== null) request.job_status = state.job_status
  return request
}

/** Filters counted by the "Filters" toggle. */
export function activeFilterCount(state: ListingState): number {
  const { filter } = state
  const movieMode = isMovieMode(filter)
  let count = 0
  if (filter.job_id !== null) count++
  if (state.job_status !== null) count++
  if (movieMode ? filter.movie_category_ids.length > 0 : filter.category_ids.length > 0) count++
  if (movieMode && filter.movie_studio_id !== null) count++
  if (state.plex_node_filter !== null) count++
  if (state.plex_transfer_status !== null) count++
  return count
}
