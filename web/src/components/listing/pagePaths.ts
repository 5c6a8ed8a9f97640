// The path of a listing's page: page 1 is the listing's plain path, others follow it.
export function listingPagePath(base: string, page: number): string {
  return page <= 1 ? base : `${base}/${page}`
}
