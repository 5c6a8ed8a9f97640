// The pack list's filter: the single pack from the route, and the four quick filters that
// exclude each other as the strip offers them.
import type { LocationQuery } from 'vue-router'
import type { UpscalePackFilter, UpscalePackSort } from '../../types/records.ts'
import { PACK_PAGE_SIZE } from '../../services/packService.ts'

export type PackQuickFilter = 'wishlist' | 'owned' | 'created_by_me' | 'archive'

export const QUICK_FILTERS: readonly { name: PackQuickFilter; label: string }[] = [
  { name: 'wishlist', label: 'wishlist' },
  { name: 'owned', label: 'owned files' },
  { name: 'created_by_me', label: 'my packs' },
  { name: 'archive', label: 'trash' },
]

export const PACK_SORTS: readonly { value: UpscalePackSort | null; label: string }[] = [
  { value: null, label: 'Newest files' },
  { value: 'title', label: 'Title (A-Z)' },
  { value: 'size', label: 'Pack size' },
  { value: 'files', label: 'Files count' },
]

// Turning a filter on turns these off.
const EXCLUDES: Record<PackQuickFilter, readonly PackQuickFilter[]> = {
  created_by_me: ['wishlist', 'owned'],
  archive: ['wishlist', 'owned'],
  owned: ['created_by_me', 'archive', 'wishlist'],
  wishlist: ['created_by_me', 'archive', 'owned'],
}

/** The route query `pack` when it is digits only; anything else lists every pack. */
export function packIdFromQuery(query: LocationQuery): number | null {
  const value = Array.isArray(query.pack) ? query.pack[0] : query.pack
  if (typeof value !== 'string' || !/^\d+$/.test(value)) return null
  const id = Number(value)
  return Number.isSafeInteger(id) ? id : null
}

export function initialPackFilter(packId: number | null): UpscalePackFilter {
  return {
    q: null,
    page: null,
    page_size: PACK_PAGE_SIZE,
    archive: null,
    wishlist: null,
    owned: null,
    pack_id: packId,
    my: null,
    created_by_me: null,
    allow_files_bypass_enhance_service: null,
    sort: null,
  }
}

export function isQuickFilterOn(filter: UpscalePackFilter, name: PackQuickFilter): boolean {
  return filter[name] === true
}

/** Flips one quick filter; turning it on turns off the ones it excludes. */
export function toggleQuickFilter(filter: UpscalePackFilter, name: PackQuickFilter): void {
  const on = !isQuickFilterOn(filter, name)
  filter[name] = on ? true : null
  if (on) for (const other of EXCLUDES[name]) filter[other] = null
}

/** The empty list's text for the filter shown. */
export function emptyPacksText(filter: UpscalePackFilter): string {
  if (filter.pack_id !== null) return 'The pack from the link is not listed.'
  if (filter.wishlist) return 'No saved files yet.'
  if (filter.owned) return 'No owned files yet.'
  return 'No Upscale Packs found.'
}
