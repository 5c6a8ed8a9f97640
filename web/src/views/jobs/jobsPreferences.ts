// The dashboard's choices that outlive the page: pagination mode, display and sort.
import type { JobsSort } from '../../types/records.ts'

export type PaginationMode = 'infinite' | 'classic'
export type JobsDisplay = 'cards' | 'compact'

export const PAGINATION_MODE_KEY = 'pagination_mode'
export const JOBS_DISPLAY_KEY = 'jobs_display'
export const JOBS_SORT_KEY = 'jobs_sort'

function read(key: string): string | null {
  try {
    return localStorage.getItem(key)
  } catch {
    return null
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value)
  } catch {
    // The choice then lasts for this page only.
  }
}

export function readPaginationMode(): PaginationMode {
  return read(PAGINATION_MODE_KEY) === 'classic' ? 'classic' : 'infinite'
}

export function storePaginationMode(mode: PaginationMode): void {
  write(PAGINATION_MODE_KEY, mode)
}

export function readDisplay(): JobsDisplay {
  return read(JOBS_DISPLAY_KEY) === 'compact' ? 'compact' : 'cards'
}

export function storeDisplay(display: JobsDisplay): void {
  write(JOBS_DISPLAY_KEY, display)
}

const KEPT_SORTS: readonly JobsSort[] = ['date_delivered', 'date_removed', 'size']

export function readSort(): JobsSort {
  const stored = read(JOBS_SORT_KEY)
  return KEPT_SORTS.find((sort) => sort === stored) ?? 'date_added'
}

export function storeSort(sort: JobsSort): void {
  write(JOBS_SORT_KEY, sort)
}

/** "Date removed" only means something in Trash; elsewhere the list is sorted by date added. */
export function effectiveSort(sort: JobsSort, inTrash: boolean): JobsSort {
  return sort === 'date_removed' && !inTrash ? 'date_added' : sort
}
