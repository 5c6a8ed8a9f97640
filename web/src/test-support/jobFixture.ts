// Item records for tests, read through the same reader as the service's answers.
import { readJobItem } from '../services/jobAnswers.ts'
import type { JobItem, JobsListAnswer } from '../types/records.ts'

export function makeJob(fields: Record<string, unknown> & { id: number }): JobItem {
  const job = readJobItem({ title: `Item ${fields.id}`, job_type: 'siterip', status_enum: 'completed', ...fields })
  if (job === null) throw new Error('not an item')
  return job
}

/** A list answer for page `page` of `pages`, with `perPage` items numbered from the page. */
export function pageAnswer(page: number, pages: number, perPage = 3): JobsListAnswer {
  const first = (page - 1) * perPage
  return {
    data: Array.from({ length: perPage }, (_, i) => makeJob({ id: first + i + 1 })),
    pagination: {
      from: first + 1,
      to: first + perPage,
      total: pages * perPage,
      current_page: page,
      total_pages: pages,
      previous_page: page > 1 ? page - 1 : null,
      next_page: page < pages ? page + 1 : null,
    },
    plex_transfer_status_counts: {},
    plex_storage_transfer_status_counts: {},
    job_status_counts: { all: pages * perPage, created: 0, started: 0, transferring: 0, transferred: 0, completed: 0, removed: 0, error_unavailable: 0, error_transfer_failed: 0 },
  }
}
