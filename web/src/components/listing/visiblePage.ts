// Which loaded page the user is looking at: the section holding the window's vertical middle,
// else the one whose top is nearest to it; infinite scrolling follows it after each step.
export interface SectionBox {
  page: number
  top: number
  bottom: number
}

export function visiblePageOf(sections: SectionBox[], middle: number): number | null {
  const holding = sections.find((box) => box.top <= middle && middle < box.bottom)
  if (holding) return holding.page
  let nearest: SectionBox | null = null
  for (const box of sections) {
    if (nearest === null || Math.abs(box.top - middle) < Math.abs(nearest.top - middle)) nearest = box
  }
  return nearest?.page ?? null
}

export interface VisiblePageDeps {
  /** The loaded sections' boxes relative to the window. */
  measure(): SectionBox[]
  windowHeight(): number
  recompute(): void
  replaceRoute(page: number): void
}

/** Runs after each scroll step and each load; answers the page now in view. */
export function followVisiblePage(state: { visible_page: number }, deps: VisiblePageDeps): number {
  const page = visiblePageOf(deps.measure(), deps.windowHeight() / 2)
  if (page === null || page === state.visible_page) return state.visible_page
  state.visible_page = page
  deps.recompute()
  deps.replaceRoute(page)
  return page
}
