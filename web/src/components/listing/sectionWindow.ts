// A page section of a long list keeps its cards only while it is near the window: far from it,
// the section stays in its place at the height it had and leaves its cards out, so what the
// page holds does not grow with every page scrolled through. A section stays whole while it is
// busy (say, one of its items is downloading) or while one of its cards holds a state that a
// fresh card would not have (an open panel), which the card claims with `holdSectionWhile`.
import { computed, inject, onBeforeUnmount, onMounted, provide, ref, watch } from 'vue'
import type { InjectionKey, Ref } from 'vue'
import { watchInView } from '../inView.ts'

// Near: on screen or within one and a half window heights of it.
const NEAR_MARGIN = '150% 0px'
const HOLDS_KEY: InjectionKey<Ref<number>> = Symbol('section-holds')

export function useSectionWindow(root: Ref<HTMLElement | null>, busy: () => boolean) {
  const near = ref(true)
  const holds = ref(0)
  provide(HOLDS_KEY, holds)
  const whole = computed(() => near.value || holds.value > 0 || busy())
  /** The height the section keeps while its cards are left out; null while they are shown. */
  const height = ref<number | null>(null)

  // Before the render that takes the cards away, while they still give the section its size.
  watch(
    whole,
    (now) => {
      height.value = now ? null : (root.value?.getBoundingClientRect().height ?? null)
    },
    { flush: 'pre' },
  )

  let stop = (): void => {}
  onMounted(() => {
    // Without an observer every section stays whole.
    if (root.value !== null) stop = watchInView(root.value, NEAR_MARGIN, (value) => (near.value = value)) ?? stop
  })
  onBeforeUnmount(() => stop())

  return { whole, height }
}

/** Keeps the card's section whole while `active` answers true. */
export function holdSectionWhile(active: () => boolean): void {
  const holds = inject(HOLDS_KEY, null)
  if (holds === null) return
  let holding = false
  const set = (now: boolean): void => {
    if (now === holding) return
    holding = now
    holds.value += now ? 1 : -1
  }
  watch(active, set, { immediate: true, flush: 'sync' })
  onBeforeUnmount(() => set(false))
}
