// The cards of a long list come from one pool for the whole list. Every listed item keeps a
// place in its page, an element as tall as its card; only the places near the window hold a
// card. An item coming near takes the card of an item that is no longer near, which then shows
// the new item, so scrolling gives existing cards new items instead of making and throwing
// away cards (a page of them at a time). A card stays with its item, however far the user
// scrolls, while the card holds something a card made afresh would not have (an open panel,
// which the card claims with `holdCardWhile`) or while its item is busy (downloading).
import { inject, nextTick, onBeforeUnmount, shallowReactive, watch } from 'vue'
import type { Directive, InjectionKey } from 'vue'
import type { JobItem } from '../../types/records.ts'
import { watchInView } from '../../components/inView.ts'
import { hasDownload, queueKeyOf } from '../../downloads/downloadQueue.ts'
import type { JobsDisplay } from './jobsPreferences.ts'

// Near: on screen or within one window height of it.
const NEAR_MARGIN = '100% 0px'

export interface CardSlot<T> {
  readonly id: number
  /** The place the card shows in; null while the card waits out of sight for an item. */
  place: CardPlace<T> | null
  /** The item the card shows (the last one, while it waits). */
  item: T
  /** How many parts of the card hold it to its item. */
  holds: number
}

export interface CardPlace<T> {
  item: T
  readonly element: HTMLElement
  near: boolean
  /** The card's height when it last left this place; null before a card was here. */
  height: number | null
  slot: CardSlot<T> | null
  stop: () => void
}

export interface CardPoolOptions<T> {
  /** The height a place takes before a card has been in it. */
  estimate: () => number
  /** Whether the item needs its own card to go on (a card made afresh would miss its events). */
  busy?: (item: T) => boolean
}

export function createCardPool<T extends { id: unknown }>(options: CardPoolOptions<T>) {
  const slots = shallowReactive<CardSlot<T>[]>([])
  const places = new Set<CardPlace<T>>()
  // When each card was last needed where it is, in rounds of `arrange`.
  const lastWanted = new Map<CardSlot<T>, number>()
  let round = 0
  let nextId = 1
  let scheduled = false

  const held = (slot: CardSlot<T>): boolean => slot.holds > 0 || (options.busy?.(slot.item) ?? false)
  const wanted = (place: CardPlace<T>): boolean => place.near || (place.slot !== null && held(place.slot))

  function setHeight(place: CardPlace<T>): void {
    place.element.style.height = `${place.height ?? options.estimate()}px`
  }

  // Before the card moves out, while it still gives the place its size.
  function leave(place: CardPlace<T>): void {
    const height = place.element.getBoundingClientRect().height
    if (height > 0) place.height = height
    place.slot = null
    setHeight(place)
  }

  // The places given a card in this round, with the height each had while empty.
  let arrived: Array<{ place: CardPlace<T>; before: number }> = []

  function give(slot: CardSlot<T>, place: CardPlace<T>): void {
    if (slot.place !== null) leave(slot.place)
    lastWanted.set(slot, round)
    arrived.push({ place, before: place.height ?? options.estimate() })
    slot.place = place
    slot.item = place.item
    place.slot = slot
    place.element.style.height = ''
  }

  // A card that comes in above the window with another height than its place had would move
  // what the user looks at (the web view keeps no scroll anchor): the page scrolls by the
  // difference instead.
  function keepInView(given: Array<{ place: CardPlace<T>; before: number }>): void {
    let shift = 0
    for (const { place, before } of given) {
      if (place.slot === null || !place.element.isConnected) continue
      const box = place.element.getBoundingClientRect()
      if (box.top < 0) shift += box.height - before
    }
    if (shift !== 0) window.scrollBy(0, shift)
  }

  const free = (slot: CardSlot<T>): boolean => lastWanted.get(slot) !== round

  // A card that showed the same item has nothing to take afresh.
  function sameItem(place: CardPlace<T>): CardSlot<T> | null {
    return slots.find((slot) => free(slot) && slot.item.id === place.item.id) ?? null
  }

  // A card waiting out of sight, else the card needed longest ago; never one held to its item.
  function spare(): CardSlot<T> | null {
    let best: CardSlot<T> | null = null
    for (const slot of slots) {
      if (!free(slot) || held(slot)) continue
      if (slot.place === null) return slot
      if (best === null || (lastWanted.get(slot) ?? 0) < (lastWanted.get(best) ?? 0)) best = slot
    }
    return best
  }

  /** Gives every place that needs a card one. */
  function arrange(): void {
    round += 1
    let waiting: CardPlace<T>[] = []
    for (const where of places) {
      if (!wanted(where)) continue
      if (where.slot === null) waiting.push(where)
      else lastWanted.set(where.slot, round)
    }
    waiting = waiting.filter((where) => {
      const slot = sameItem(where)
      if (slot !== null) give(slot, where)
      return slot === null
    })
    for (const where of waiting) {
      let slot = spare()
      if (slot === null) {
        slot = shallowReactive({ id: nextId++, place: null, item: where.item, holds: 0 })
        slots.push(slot)
      }
      give(slot, where)
    }
    if (arrived.length === 0) return
    const given = arrived
    arrived = []
    // Once the cards are in their places.
    void nextTick(() => keepInView(given))
  }

  function schedule(): void {
    if (scheduled) return
    scheduled = true
    queueMicrotask(() => {
      scheduled = false
      arrange()
    })
  }

  function addPlace(element: HTMLElement, item: T): CardPlace<T> {
    const place: CardPlace<T> = { item, element, near: false, height: null, slot: null, stop: () => {} }
    places.add(place)
    setHeight(place)
    const stop = watchInView(element, NEAR_MARGIN, (near) => {
      if (place.near === near) return
      place.near = near
      if (near) schedule()
    })
    // Where the page cannot tell what is on screen, every place is near.
    if (stop === null) {
      place.near = true
      schedule()
    } else {
      place.stop = stop
    }
    return place
  }

  function setItem(place: CardPlace<T>, item: T): void {
    if (place.item === item) return
    place.item = item
    if (place.slot !== null) place.slot.item = item
  }

  // The card waits out of sight for the next item that needs one.
  function removePlace(place: CardPlace<T>): void {
    place.stop()
    places.delete(place)
    if (place.slot !== null) place.slot.place = null
    place.slot = null
  }

  // `v-card-place="item"` makes the element the item's place.
  const placeOf = new WeakMap<HTMLElement, CardPlace<T>>()
  const placeDirective: Directive<HTMLElement, T> = {
    mounted: (element, { value }) => void placeOf.set(element, addPlace(element, value)),
    updated: (element, { value }) => {
      const place = placeOf.get(element)
      if (place !== undefined) setItem(place, value)
    },
    beforeUnmount: (element) => {
      const place = placeOf.get(element)
      if (place !== undefined) removePlace(place)
      placeOf.delete(element)
    },
  }

  return { slots, placeDirective }
}

export type CardPool<T extends { id: unknown }> = ReturnType<typeof createCardPool<T>>

export const JOB_CARD_POOL_KEY: InjectionKey<CardPool<JobItem>> = Symbol('job-card-pool')

// The height of a card, and of a compact row, before it has been shown.
const PLACE_ESTIMATE: Record<JobsDisplay, number> = { cards: 193, compact: 62 }

/** The card pool of the dashboard's list, shown in `display`. */
export function createJobCardPool(display: () => JobsDisplay): CardPool<JobItem> {
  return createCardPool<JobItem>({
    estimate: () => PLACE_ESTIMATE[display()],
    // A downloading item's card follows its progress events, which a new card would not have seen.
    busy: (job) => hasDownload(queueKeyOf(job.id)),
  })
}

export const CARD_SLOT_KEY: InjectionKey<CardSlot<unknown>> = Symbol('card-slot')

/** Keeps the card with its item while `active` answers true. */
export function holdCardWhile(active: () => boolean): void {
  const slot = inject(CARD_SLOT_KEY, null)
  if (slot === null) return
  let holding = false
  const set = (now: boolean): void => {
    if (now === holding) return
    holding = now
    slot.holds += now ? 1 : -1
  }
  watch(active, set, { immediate: true, flush: 'sync' })
  onBeforeUnmount(() => set(false))
}
