// Replacing an item shown in the lists by a newer record of it.
import type { JobItem } from '../../types/records.ts'
import type { JobChange } from '../../services/jobAnswers.ts'

/**
 * Copies the fresh record into the shown one field by field, leaving `similar` alone; a record
 * that does not tell the Plex upload (`is_upload_to_plex` null) leaves the Plex upload as it was.
 */
export function mergeInto(target: JobItem, fresh: JobItem | JobChange): void {
  const keepPlexUpload = fresh.is_upload_to_plex === null
  for (const [key, value] of Object.entries(fresh)) {
    if (key === 'similar') continue
    if (keepPlexUpload && (key === 'is_upload_to_plex' || key === 'job_upload_to_plex')) continue
    ;(target as unknown as Record<string, unknown>)[key] = value
  }
}

/** Merges into every list that shows the item; answers whether any did. */
export function mergeEverywhere(lists: Array<JobItem[] | null | undefined>, fresh: JobItem | JobChange): boolean {
  let merged = false
  const done = new Set<JobItem>()
  for (const list of lists) {
    for (const item of list ?? []) {
      if (String(item.id) !== String(fresh.id) || done.has(item)) continue
      mergeInto(item, fresh)
      done.add(item)
      merged = true
    }
  }
  return merged
}
