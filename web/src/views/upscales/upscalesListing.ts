// The pack list's state and loads: one section per loaded page, the four totals of the strip,
// and the counters refresh of the shell after every answer.
import { reactive } from 'vue'
import type { Pagination, UpscalePack, UpscalePackFilter, UpscalePacksAnswer } from '../../types/records.ts'
import { getPacks } from '../../services/packService.ts'
import { createSectionListing, sectionsPagination } from '../../components/listing/sectionListing.ts'
import type { SectionListing, SectionListingState } from '../../components/listing/sectionListing.ts'
import { readPaginationMode } from '../jobs/jobsPreferences.ts'
import type { PaginationMode } from '../jobs/jobsPreferences.ts'
import { initialPackFilter } from './upscalesFilter.ts'

export const UPSCALES_PATH = '/upscales'

export interface PackSection {
  page: number
  packs: UpscalePack[]
  pagination: Pagination
}

export interface UpscalesState extends SectionListingState<PackSection> {
  pagination_mode: PaginationMode
  created_total: number
  owned_total: number
  archive_total: number
  wishlist_total: number
  filter: UpscalePackFilter
}

export function createUpscalesState(packId: number | null, page: number): UpscalesState {
  return reactive({
    loading: false,
    loading_previous: false,
    loading_next: false,
    page,
    page_sections: [],
    visible_page: page,
    pagination_mode: readPaginationMode(),
    created_total: 0,
    owned_total: 0,
    archive_total: 0,
    wishlist_total: 0,
    filter: initialPackFilter(packId),
  })
}

export function packsPagination(state: UpscalesState) {
  return sectionsPagination(state.page_sections, state.visible_page)
}

export function createUpscalesListing(
  state: UpscalesState,
  deps: { refreshCounters(): void; afterRender?(): Promise<void> | void; beforePrepend?(): void },
): SectionListing {
  return createSectionListing<PackSection, UpscalePacksAnswer>(state, {
    fetchPage: (page) => getPacks(state.filter, page),
    toSection: (page, answer) => ({ page, packs: answer.data, pagination: answer.pagination }),
    onAnswer(answer) {
      state.created_total = answer.created_total ?? 0
      state.owned_total = answer.owned_total ?? 0
      state.archive_total = answer.archive_total ?? 0
      state.wishlist_total = answer.wishlist_total ?? 0
      deps.refreshCounters()
    },
    afterRender: deps.afterRender,
    beforePrepend: deps.beforePrepend,
  })
}
