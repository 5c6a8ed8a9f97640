// The persisted queue: downloads that were started and have not ended uncancelled. Entries
// left by a failure or a closed program are rerun at the next start.
import { isQueueEntry } from '../types/guards.ts'
import type { QueueEntry } from '../types/records.ts'

export const QUEUE_STORAGE_KEY = 'tauri_download_queue_jobs_v1'

/** The stored entries; unreadable text reads as an empty queue. */
export function readQueue(): QueueEntry[] {
  let parsed: unknown
  try {
    parsed = JSON.parse(localStorage.getItem(QUEUE_STORAGE_KEY) ?? '[]')
  } catch {
    return []
  }
  return Array.isArray(parsed) ? parsed.filter(isQueueEntry) : []
}

function writeQueue(entries: QueueEntry[]): void {
  try {
    localStorage.setItem(QUEUE_STORAGE_KEY, JSON.stringify(entries))
  } catch (error) {
    console.error(error)
  }
}

/** Replaces the key's entry by a new one at the end of the queue. */
export function persistQueueEntry(key: string, title: string, downloadRoot: string, hopUserId?: string): QueueEntry {
  const entry: QueueEntry = { jobId: key, title, downloadRoot, queuedAt: new Date().toISOString() }
  if (hopUserId !== undefined) entry.hopUserId = hopUserId
  writeQueue([...readQueue().filter((queued) => queued.jobId !== key), entry])
  return entry
}

/** Removes the key's entry; with a user id, only that user's HOP entry. */
export function removeQueueEntry(key: string, hopUserId?: string): void {
  const entries = readQueue()
  const kept = entries.filter(
    (entry) => entry.jobId !== key || (hopUserId !== undefined && entry.hopUserId !== hopUserId),
  )
  if (kept.length !== entries.length) writeQueue(kept)
}

export function isHopQueueEntry(key: string): boolean {
  return readQueue().some((entry) => entry.jobId === key && entry.hopUserId !== undefined)
}

export function isQueued(key: string): boolean {
  return readQueue().some((entry) => entry.jobId === key)
}
