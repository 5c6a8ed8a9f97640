// A stand-in for the page's IntersectionObserver: it remembers what is observed, and a test
// tells an observed element that it came into view or left it. Each observer's options are
// kept so that a test can tell the page's observers apart.
export interface Observed {
  target: Element
  callback: IntersectionObserverCallback
  observer: IntersectionObserver
}

let observed: Observed[] = []

export class FakeIntersectionObserver {
  readonly root = null
  readonly rootMargin: string
  readonly thresholds = [0]
  constructor(
    private readonly callback: IntersectionObserverCallback,
    options: IntersectionObserverInit = {},
  ) {
    this.rootMargin = options.rootMargin ?? '0px'
  }
  observe(target: Element): void {
    observed.push({ target, callback: this.callback, observer: this })
  }
  unobserve(target: Element): void {
    observed = observed.filter((entry) => !(entry.target === target && entry.observer === this))
  }
  disconnect(): void {
    observed = observed.filter((entry) => entry.observer !== this)
  }
  takeRecords(): IntersectionObserverEntry[] {
    return []
  }
}

/** What is observed now, oldest first. */
export function observedNow(): readonly Observed[] {
  return observed
}

export function forgetObserved(): void {
  observed = []
}

/** Tells the observers of `targets` (default: all observed) whether each is in view now. */
export function report(isIntersecting: boolean, targets: readonly Element[] = observed.map((entry) => entry.target)): void {
  for (const entry of observed.filter((candidate) => targets.includes(candidate.target))) {
    const box = entry.target.getBoundingClientRect()
    entry.callback(
      [{ target: entry.target, isIntersecting, intersectionRatio: isIntersecting ? 1 : 0, boundingClientRect: box, intersectionRect: box, rootBounds: null, time: 0 }],
      entry.observer,
    )
  }
}
