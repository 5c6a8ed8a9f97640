// Infinite scrolling of a listing shown as page sections (the dashboard, the AI Upscales tab):
// the two sentinels load the neighbouring pages while the user scrolls towards them, and every
// scroll step follows the page in view. Each section carries its page in `data-page-section`.
import { onBeforeUnmount, onMounted, ref } from 'vue'
import type { Ref } from 'vue'
import { useIntersectionObserver } from '@vueuse/core'
import { followVisiblePage } from './visiblePage.ts'

export interface InfiniteScrollState {
  page_sections: readonly { page: number }[]
  visible_page: number
}

export interface InfiniteScrollListing {
  loadNext(): Promise<void>
  loadPrevious(): Promise<void>
  /** Brings what the view derives from the visible page up to date. */
  recompute?(): void
}

export interface InfiniteScrollOptions {
  /** Whether the listing scrolls infinitely now, rather than by classic pages. */
  active(): boolean
  /** Names the page in view in the route, without a history entry. */
  replaceRoute(page: number): void
}

export function useInfiniteScroll(
  root: Ref<HTMLElement | null>,
  state: InfiniteScrollState,
  listing: InfiniteScrollListing,
  options: InfiniteScrollOptions,
) {
  const topSentinel = ref<HTMLElement | null>(null)
  const bottomSentinel = ref<HTMLElement | null>(null)
  let lastY = 0
  let direction: 'up' | 'down' = 'down'
  const { active } = options

  function measure() {
    const boxes = []
    for (const element of root.value?.querySelectorAll<HTMLElement>('[data-page-section]') ?? []) {
      const rect = element.getBoundingClientRect()
      boxes.push({ page: Number(element.dataset.pageSection), top: rect.top, bottom: rect.bottom })
    }
    return boxes
  }

  // An earlier page put above the others moves everything below it down; the page scrolls by as
  // much once it is drawn (the web view keeps no scroll anchor), so what the user looks at stays.
  let heldPlace: { element: HTMLElement; top: number } | null = null

  /** Notes where the first section is, just before an earlier page is put above it. */
  function holdPlace() {
    const first = root.value?.querySelector<HTMLElement>('[data-page-section]')
    heldPlace = first ? { element: first, top: first.getBoundingClientRect().top } : null
  }

  function keepHeldPlace() {
    if (heldPlace === null) return
    const { element, top } = heldPlace
    heldPlace = null
    if (!element.isConnected) return
    const shift = element.getBoundingClientRect().top - top
    if (shift !== 0) window.scrollBy(0, shift)
  }

  /** Follows the page in view; called after every render that changed the sections. */
  function follow() {
    keepHeldPlace()
    if (!active() || state.page_sections.length === 0) return
    followVisiblePage(state, {
      measure,
      windowHeight: () => window.innerHeight,
      recompute: () => listing.recompute?.(),
      replaceRoute: options.replaceRoute,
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

  return { topSentinel, bottomSentinel, follow, holdPlace, scrollToPage }
}
