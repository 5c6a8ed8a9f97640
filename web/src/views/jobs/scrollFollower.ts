// Infinite scrolling follows the page in view: the route names it, replaced in place so that
// scrolling adds no history entries.
import type { RouteLocationNormalizedLoaded, Router } from 'vue-router'
import { pagePath } from './pageRule.ts'
import { visiblePageOf } from './visiblePage.ts'
import type { SectionBox } from './visiblePage.ts'

export function replacePageRoute(router: Router, route: RouteLocationNormalizedLoaded, page: number): Promise<unknown> {
  return router.replace({ path: pagePath(page), query: route.query, hash: route.hash })
}

export interface ScrollFollowerDeps {
  /** The loaded sections' boxes relative to the window. */
  measure(): SectionBox[]
  windowHeight(): number
  recompute(): void
  replaceRoute(page: number): void
}

/** Runs after each scroll step and each load; answers the page now in view. */
export function followVisiblePage(state: { visible_page: number }, deps: ScrollFollowerDeps): number {
  const page = visiblePageOf(deps.measure(), deps.windowHeight() / 2)
  if (page === null || page === state.visible_page) return state.visible_page
  state.visible_page = page
  deps.recompute()
  deps.replaceRoute(page)
  return page
}
