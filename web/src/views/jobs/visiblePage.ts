// Which loaded page the user is looking at: the section holding the window's vertical middle,
// else the one whose top is nearest to it.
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
