// Which page a route names, the path of a page, and the page dots of the strip.

/** A finite number of at least 1, rounded down; anything else is page 1. */
export function pageFromRoute(param: unknown): number {
  const text = Array.isArray(param) ? param[0] : param
  if (typeof text !== 'string' || text.trim() === '') return 1
  const value = Number(text)
  if (!Number.isFinite(value) || value < 1) return 1
  return Math.floor(value)
}

/** Page 1 is the plain dashboard path. */
export function pagePath(page: number): string {
  return page <= 1 ? '/jobs' : `/jobs/${page}`
}

/** Five consecutive pages ending no later than the last, centred on the current one where possible. */
export function pageDots(current: number, totalPages: number): number[] {
  if (totalPages < 1) return []
  const count = Math.min(5, totalPages)
  let first = Math.max(1, current - 2)
  first = Math.min(first, totalPages - count + 1)
  return Array.from({ length: count }, (_, i) => first + i)
}
