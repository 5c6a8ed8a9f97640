// Moving an item to Trash with its 60-second undo row, and taking it back out.
import type { JobItem, MessageAnswer } from '../../types/records.ts'
import type { ArchivedEntry, ListingState } from './listingState.ts'

export const UNDO_MS = 60_000

export interface TrashUndoDeps {
  toggleArchive(job: JobItem): Promise<MessageAnswer>
  /** Recomputes the flat list after a section changed. */
  recompute(): void
  alert(title: string, text: string): void
  /** After a move went through: badges and usage again. */
  afterMove(): void
  /** The Trash filter's hint after the first move in the view. */
  onFirstMove?(): void
  now?(): number
}

export interface TrashUndo {
  /** "job-toggle-archive": a move for an item outside Trash, an undo or restore for one in it. */
  toggle(job: JobItem): Promise<void>
  secondsLeft(entry: ArchivedEntry): number
  /** The 1-second clock's reading, for the countdown texts. */
  readonly clock: { now: number }
  dispose(): void
}

export function errorMessage(error: unknown): string | null {
  const data = (error as { response?: { data?: unknown } } | null)?.response?.data
  const message = (data as { message?: unknown } | null | undefined)?.message
  return typeof message === 'string' && message !== '' ? message : null
}

const AI_BUSY_TITLE = 'AI Enhance order in progress'
const AI_BUSY_TEXT =
  "This job has an AI Enhance order in progress. Moving it to Trash would remove the source files the order is still processing, so it can't be moved until the order completes."

export function createTrashUndo(state: ListingState, deps: TrashUndoDeps, clock: { now: number }): TrashUndo {
  const now = deps.now ?? (() => Date.now())
  let ticker: ReturnType<typeof setInterval> | null = null
  let moved = false

  function tick() {
    clock.now = now()
    state.archived = state.archived.filter((entry) => entry.expiresAt > clock.now)
    if (state.archived.length === 0) stopClock()
  }

  function startClock() {
    clock.now = now()
    ticker ??= setInterval(tick, 1000)
  }

  function stopClock() {
    if (ticker !== null) clearInterval(ticker)
    ticker = null
  }

  function locate(job: JobItem): { section: JobItem[]; page: number; index: number } | null {
    for (const section of state.page_sections) {
      const index = section.jobs.findIndex((item) => String(item.id) === String(job.id))
      if (index >= 0) return { section: section.jobs, page: section.page, index }
    }
    return null
  }

  function sectionOf(page: number): JobItem[] | null {
    return state.page_sections.find((section) => section.page === page)?.jobs ?? null
  }

  async function moveToTrash(job: JobItem) {
    if (job.job_convert_ai?.is_in_progress) {
      deps.alert(AI_BUSY_TITLE, AI_BUSY_TEXT)
      return
    }
    const place = locate(job)
    const request = deps.toggleArchive({ ...job, is_in_archive: false })
    if (place) place.section.splice(place.index, 1)
    job.is_in_archive = true
    const entry: ArchivedEntry = { job, page: place?.page ?? state.visible_page, index: place?.index ?? 0, expiresAt: now() + UNDO_MS }
    state.archived = [...state.archived, entry]
    deps.recompute()
    startClock()
    if (!moved) {
      moved = true
      deps.onFirstMove?.()
    }
    try {
      await request
      deps.afterMove()
    } catch (error) {
      state.archived = state.archived.filter((item) => String(item.job.id) !== String(job.id))
      job.is_in_archive = false
      const section = sectionOf(entry.page)
      if (section && !section.includes(job)) section.splice(Math.min(entry.index, section.length), 0, job)
      deps.recompute()
      deps.alert(
        "Can't archive this job",
        errorMessage(error) ?? 'Something went wrong while archiving this job. Please try again.',
      )
    }
  }

  async function takeOut(job: JobItem) {
    const entry = state.archived.find((item) => String(item.job.id) === String(job.id)) ?? null
    const request = deps.toggleArchive({ ...job, is_in_archive: true })
    const inTrash = state.filter.archive
    // What changes now, so that a failure can reverse exactly that.
    if (entry) state.archived = state.archived.filter((item) => String(item.job.id) !== String(job.id))
    if (state.archived.length === 0) stopClock()
    let placed: { section: JobItem[]; index: number } | null = null
    let removed: { section: JobItem[]; index: number } | null = null
    job.is_in_archive = false
    if (!inTrash && entry) {
      const section = sectionOf(entry.page)
      if (section && !section.includes(job)) {
        const index = Math.min(entry.index, section.length)
        section.splice(index, 0, job)
        placed = { section, index }
      }
    } else if (inTrash) {
      const place = locate(job)
      if (place) {
        place.section.splice(place.index, 1)
        removed = { section: place.section, index: place.index }
      }
    }
    deps.recompute()
    try {
      await request
      deps.afterMove()
    } catch (error) {
      job.is_in_archive = true
      if (placed) {
        const at = placed.section.indexOf(job)
        if (at >= 0) placed.section.splice(at, 1)
      }
      if (removed) removed.section.splice(Math.min(removed.index, removed.section.length), 0, job)
      if (entry && entry.expiresAt > now()) {
        state.archived = [...state.archived, entry]
        startClock()
      }
      deps.recompute()
      deps.alert(
        "Can't restore this item from Trash",
        errorMessage(error) ?? 'Something went wrong while restoring this item. Please try again.',
      )
    }
  }

  return {
    toggle: (job) => (job.is_in_archive ? takeOut(job) : moveToTrash(job)),
    secondsLeft: (entry) => Math.max(0, Math.ceil((entry.expiresAt - clock.now) / 1000)),
    clock,
    dispose() {
      stopClock()
      state.archived = []
    },
  }
}
