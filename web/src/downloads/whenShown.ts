// Work that a control needs only once it is on screen: one observer for every control of the
// page, each element handed its callback the first time it comes into view. Without an
// observer (the page cannot tell what is on screen) the callback runs at once.
type Pending = () => void

let observer: IntersectionObserver | null = null
const pending = new Map<Element, Pending>()

function sharedObserver(): IntersectionObserver {
  if (observer === null) {
    observer = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue
        const run = pending.get(entry.target)
        pending.delete(entry.target)
        observer?.unobserve(entry.target)
        run?.()
      }
    })
  }
  return observer
}

/** Runs `run` once `element` is first in view; the answer forgets it if it has not run yet. */
export function whenShown(element: Element | null, run: Pending): () => void {
  if (element === null || typeof IntersectionObserver === 'undefined') {
    run()
    return () => {}
  }
  pending.set(element, run)
  sharedObserver().observe(element)
  return () => {
    if (!pending.delete(element)) return
    observer?.unobserve(element)
  }
}
