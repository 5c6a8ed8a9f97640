// Whether elements are near the window: on screen or within one and a half window heights of
// it. One observer serves every element of the page. Without an observer (the page cannot tell
// what is on screen) every element counts as near and no change is ever reported.
type Listener = (near: boolean) => void

const MARGIN = '150% 0px'

let observer: IntersectionObserver | null = null
const listeners = new Map<Element, Listener>()

function sharedObserver(): IntersectionObserver {
  if (observer === null) {
    observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) listeners.get(entry.target)?.(entry.isIntersecting)
      },
      { rootMargin: MARGIN },
    )
  }
  return observer
}

/** Tells `onChange` each time `element` comes near the window or leaves it; the answer stops. */
export function watchNearWindow(element: Element, onChange: Listener): () => void {
  if (typeof IntersectionObserver === 'undefined') return () => {}
  listeners.set(element, onChange)
  sharedObserver().observe(element)
  return () => {
    if (!listeners.delete(element)) return
    observer?.unobserve(element)
  }
}
