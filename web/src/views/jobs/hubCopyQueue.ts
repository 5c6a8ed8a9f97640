// The Hub copy queue: the user's copies of items to S3, loaded once and kept current by the
// live updates; a card shows the copy of its item.
import { reactive } from 'vue'
import { bus } from '../../emitter.ts'
import { getHubJobs } from '../../services/hubService.ts'
import { textOf } from '../../services/answerFields.ts'
import { isRecord } from '../../types/guards.ts'
import type { HubCopyJob } from '../../types/records.ts'

export interface HubCopyFacts {
  endpoint: string
  place: string
  status: string
}

const queue = reactive<{ jobs: HubCopyJob[]; started: boolean }>({ jobs: [], started: false })

function upsert(value: unknown) {
  if (!isRecord(value) || typeof value.id !== 'number') return
  const job = value as HubCopyJob
  const at = queue.jobs.findIndex((item) => item.id === job.id)
  if (at >= 0) queue.jobs.splice(at, 1, job)
  else queue.jobs.push(job)
}

export async function refreshHubCopyQueue(): Promise<void> {
  try {
    queue.jobs = await getHubJobs()
  } catch (error) {
    console.error('Failed to load the Hub copy queue', error)
  }
}

/** Starts once per page: the list, then its live changes. */
export function startHubCopyQueue(subscribe: () => void): void {
  if (queue.started) return
  queue.started = true
  bus.on('ws:hub-download-queue-job', upsert)
  subscribe()
  void refreshHubCopyQueue()
}

function nested(job: HubCopyJob, ...names: string[]): string {
  for (const name of names) {
    const value = job[name]
    if (typeof value === 'string' && value !== '') return value
    if (isRecord(value)) {
      const text = textOf(value.name ?? value.title)
      if (text !== '') return text
    }
  }
  return ''
}

/** The newest copy of an item, as the card shows it. */
export function hubCopyOf(jobId: number): HubCopyFacts | null {
  const copies = queue.jobs.filter((job) => String(job.job_id) === String(jobId))
  const copy = copies.at(-1)
  if (!copy) return null
  const bucket = nested(copy, 'destination_bucket', 'bucket')
  const folder = nested(copy, 'destination_folder', 'folder')
  return {
    endpoint: nested(copy, 'endpoint', 'provider') || 'S3',
    place: bucket === '' ? 'Unknown bucket' : `${bucket}/${folder}`,
    status: nested(copy, 'status'),
  }
}
