// Infinite scrolling of the dashboard: the two sentinels load the neighbouring pages while the
// user scrolls towards them, and every scroll step follows the page in view.
import { onBeforeUnmount, onMounted, ref } from 'vue'
import type { Ref } from 'vue'
import { useIntersectionObserver } from '@vueuse/core'
import type { ListingState } from './listingState.ts'
import type { JobsListing } from './jobsListing.ts'
import { followVisiblePage } from './scrollFollower.ts'

export function useInfiniteScroll(
  root: Ref<HTMLElement | null>,
  state: ListingState,
  listing: JobsListing,
  replaceRoute: (page: number) => void,
) {
  const topSentinel = ref<HTMLElement | null>(null)
  const bottomSentinel = ref<HTMLElement | null>(null)
  let lastY = 0
  let direction: 'up' | 'down' = 'down'

  const active = () => state.pagination_mode === 'infinite' && !state.filter.activities

  function measure() {
    const boxes = []
    for (const element of root.value?.querySelectorAll<HTMLElement>('[data-page-section]') ?? []) {
      const rect = element.getBoundingClientRect()
      boxes.push({ page: Number(element.dataset.pageSection), top: rect.top, bottom: rect.bottom })
    }
    return boxes
  }

  function follow() {
    if (!active() || state.page_sections.length === 0) return
    followVisiblePage(state, {
      measure,
      windowHeight: () => window.innerHeight,
      recompute: listing.recompute,
      replaceRoute,
    })
  }

  function onScroll() {
    const y = window.scrollY
    direction = y < lastY ? 'up' : 'down'
    lastY = y
    follow()
    if (direction === 'down' && active()) {
      const bottom = bottomSentinel.value?.getBoundingClientRect()
      if (bottom && bottom.top < window.innerHeight) void listing.loadNext()
    }
  }

  useIntersectionObserver(
    bottomSentinel,
    ([entry]) => {
      if (entry?.isIntersecting && direction === 'down' && active()) void listing.loadNext()
    },
    { threshold: 0.1 },
  )
  useIntersectionObserver(
    topSentinel,
    ([entry]) => {
      if (entry?.isIntersecting && direction === 'up' && active()) void listing.loadPrevious()
    },
    { threshold: 0.1 },
  )

  onMounted(() => {
    lastY = window.scrollY
    window.addEventListener('scroll', onScroll, { passive: true })
  })
  onBeforeUnmount(() => window.removeEventListener('scroll', onScroll))

  /** Brings a loaded page into view. */
  function scrollToPage(page: number): boolean {
    const element = root.value?.querySelector<HTMLElement>(`[data-page-section="${page}"]`)
    if (!element) return false
    element.scrollIntoView({ block: 'start' })
    return true
  }

  return { topSentinel, bottomSentinel, follow, scrollToPage }
}
