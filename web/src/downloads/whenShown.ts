// Work that a control needs only once the user looks at it: the callback runs the first time
// the element has stayed in view for a moment, so cards flung past do none of it (a list
// scrolled through quickly asks the service nothing for the items it only passed). Without an
// element or an observer (the page cannot tell what is on screen) it runs at once.
import { watchInView } from '../components/inView.ts'

/** How long an element stays in view before it counts as looked at. */
export const SHOWN_DWELL_MS = 250

/** Runs `run` once `element` has first stayed in view for SHOWN_DWELL_MS; the answer forgets it if it has not run yet. */
export function whenShown(element: Element | null, run: () => void): () => void {
  let stop: (() => void) | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  const wait = (): void => {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }
  if (element !== null) {
    stop = watchInView(element, '0px', (inView) => {
      if (!inView) return wait()
      if (timer !== null) return
      timer = setTimeout(() => {
        timer = null
        stop?.()
        run()
      }, SHOWN_DWELL_MS)
    })
  }
  if (stop === null) {
    run()
    return () => {}
  }
  return () => {
    wait()
    stop?.()
  }
}
