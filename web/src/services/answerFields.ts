// Field readers for service answers. The service owns its shapes and may leave a field out or
// send it in another type; a reader takes what is well-formed and puts a neutral value in place
// of the rest, so one odd record neither blanks a list nor breaks a render.
import { isRecord } from '../types/guards.ts'
import type { ListAnswer, MessageAnswer, Pagination, StatusAnswer, TitledRecord } from '../types/records.ts'

export function objectOf(value: unknown): Record<string, unknown> {
  return isRecord(value) ? value : {}
}

export function textOf(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback
}

export function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null
}

/** Only a real `true` counts: a text "false" or a 1 is not a yes. */
export function flagOf(value: unknown): boolean {
  return value === true
}

export function numberOf(value: unknown, fallback = 0): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback
}

export function numberOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}

export function isId(value: unknown): value is number {
  return Number.isSafeInteger(value)
}

export function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : []
}

/** The entries that `read` accepts (it answers null for one it drops). */
export function readEntries<T>(value: unknown, read: (entry: unknown) => T | null): T[] {
  const kept: T[] = []
  for (const entry of listOf(value)) {
    const record = read(entry)
    if (record !== null) kept.push(record)
  }
  return kept
}

/** Counts by name, keeping the finite numbers. */
export function countsOf(value: unknown): Record<string, number> {
  const counts: Record<string, number> = {}
  for (const [name, count] of Object.entries(objectOf(value))) {
    if (typeof count === 'number' && Number.isFinite(count)) counts[name] = count
  }
  return counts
}

// Without a usable page record the list reads as one page holding what came.
export function readPagination(value: unknown, count: number): Pagination {
  const page = objectOf(value)
  return {
    from: numberOf(page.from, count > 0 ? 1 : 0),
    to: numberOf(page.to, count),
    total: numberOf(page.total, count),
    current_page: numberOf(page.current_page, 1),
    total_pages: numberOf(page.total_pages, 1),
    previous_page: numberOrNull(page.previous_page),
    next_page: numberOrNull(page.next_page),
  }
}

/** The entries `read` keeps and the page record; callers read the answer's other fields. */
export function readListAnswer<T>(value: unknown, read: (entry: unknown) => T | null): ListAnswer<T> {
  const answer = objectOf(value)
  const data = readEntries(answer.data, read)
  return { data, pagination: readPagination(answer.pagination, data.length) }
}

export function readTitledRecord(value: unknown): TitledRecord | null {
  if (!isRecord(value) || !isId(value.id)) return null
  return { id: value.id, title: textOf(value.title) }
}

export function readMessageAnswer(value: unknown): MessageAnswer {
  const message = objectOf(value).message
  return typeof message === 'string' ? { message } : {}
}

export function readStatusAnswer(value: unknown): StatusAnswer {
  return { status: flagOf(objectOf(value).status), ...readMessageAnswer(value) }
}
