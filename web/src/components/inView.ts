// Whether elements are in view, or within a margin around the window: one IntersectionObserver
// for the page per margin, each watched element with a callback of its own.
type Listener = (inView: boolean) => void

interface SharedObserver {
  observer: IntersectionObserver
  listeners: Map<Element, Listener>
}

const observers = new Map<string, SharedObserver>()

function sharedObserver(rootMargin: string): SharedObserver {
  let shared = observers.get(rootMargin)
  if (shared === undefined) {
    const listeners = new Map<Element, Listener>()
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) listeners.get(entry.target)?.(entry.isIntersecting)
      },
      { rootMargin },
    )
    shared = { observer, listeners }
    observers.set(rootMargin, shared)
  }
  return shared
}

/**
 * Tells `onChange` each time `element` comes within `rootMargin` of the window or leaves it;
 * the answer stops. Null where the page cannot tell what is on screen (no observer).
 */
export function watchInView(element: Element, rootMargin: string, onChange: Listener): (() => void) | null {
  if (typeof IntersectionObserver === 'undefined') return null
  const { observer, listeners } = sharedObserver(rootMargin)
  listeners.set(element, onChange)
  observer.observe(element)
  return () => {
    if (listeners.delete(element)) observer.unobserve(element)
  }
}
