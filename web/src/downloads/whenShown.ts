// Work that a control needs only once it is on screen: the element's callback runs the first
// time it comes into view. Without an element or an observer (the page cannot tell what is on
// screen) it runs at once.
import { watchInView } from '../components/inView.ts'

/** Runs `run` once `element` is first in view; the answer forgets it if it has not run yet. */
export function whenShown(element: Element | null, run: () => void): () => void {
  let stop: (() => void) | null = null
  if (element !== null) {
    stop = watchInView(element, '0px', (inView) => {
      if (!inView) return
      stop?.()
      run()
    })
  }
  if (stop === null) {
    run()
    return () => {}
  }
  return stop
}
