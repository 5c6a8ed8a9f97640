// Infinite scrolling names the page in view in the route, replaced in place so that scrolling
// adds no history entries.
import type { RouteLocationNormalizedLoaded, Router } from 'vue-router'
import { pagePath } from './pageRule.ts'

export function replacePageRoute(router: Router, route: RouteLocationNormalizedLoaded, page: number): Promise<unknown> {
  return router.replace({ path: pagePath(page), query: route.query, hash: route.hash })
}
