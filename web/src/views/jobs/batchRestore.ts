// Restoring the removed items of one page in one request, with its confirmation and texts.
import type { JobItem, OutgoingInteger, RestoreBatchAnswer } from '../../types/records.ts'
import { errorMessage } from './trashUndo.ts'

const RESTORABLE_TYPES = new Set(['siterip', 'seedbox', 'movie'])

export function restorableItems(jobs: JobItem[]): JobItem[] {
  const seen = new Set<string>()
  return jobs.filter((job) => {
    const key = String(job.id)
    if (job.status !== 'removed' || job.is_in_archive || !RESTORABLE_TYPES.has(job.job_type) || seen.has(key)) return false
    seen.add(key)
    return true
  })
}

const items = (n: number) => (n === 1 ? 'item' : 'items')

export function restoreButtonText(n: number, running: boolean): string {
  return running ? `Restoring ${n} items...` : `Restore and download again (${n})`
}

export function confirmTexts(n: number, page: number) {
  return {
    title: 'Restore removed items',
    text: `Restore ${n} removed ${items(n)} on page ${page} and download them again? Restoring uses space on your plan.`,
    confirmLabel: `Restore ${n} ${items(n)}`,
    cancelLabel: 'Cancel',
  }
}

function restoredText(k: number): string {
  return `${k} ${k === 1 ? 'item restored' : 'items restored'} for download.`
}

export type BatchOutcome =
  | { kind: 'alert'; title: string; text: string }
  | { kind: 'toast'; message: string }

/** What the user is told of an answer. */
export function batchOutcome(answer: RestoreBatchAnswer): BatchOutcome {
  if (!answer.status) {
    return { kind: 'alert', title: "Can't restore these items", text: answer.message || 'These items could not be restored. Please try again.' }
  }
  const failed = answer.results.filter((result) => !result.status)
  const done = answer.results.length - failed.length
  if (failed.length === 0) return { kind: 'toast', message: restoredText(done) }
  const messages = [...new Set(failed.map((result) => result.message || 'Please try again.'))].join(' ')
  return {
    kind: 'alert',
    title: 'Some items could not be restored',
    text: `${restoredText(done)} ${failed.length} could not be restored. ${messages}`,
  }
}

export interface BatchRestoreDeps {
  confirm(texts: ReturnType<typeof confirmTexts>): Promise<boolean>
  /** A token of the view's state; a different one after the confirmation gives the restore up. */
  snapshot(): string | null
  restoreJobs(ids: OutgoingInteger[]): Promise<RestoreBatchAnswer>
  alert(title: string, text: string): void
  toast(message: string): void
  /** Reload keeping data, badges and usage; then the last page when this one is gone. */
  afterRestore(): Promise<void>
}

/** Answers whether a request was sent. */
export async function runBatchRestore(jobs: JobItem[], page: number, deps: BatchRestoreDeps): Promise<boolean> {
  const restorable = restorableItems(jobs)
  if (restorable.length === 0) return false
  const before = deps.snapshot()
  const confirmed = await deps.confirm(confirmTexts(restorable.length, page))
  const after = deps.snapshot()
  if (!confirmed || before === null || after !== before) return false
  try {
    const outcome = batchOutcome(await deps.restoreJobs(restorable.map((job) => job.id)))
    if (outcome.kind === 'toast') deps.toast(outcome.message)
    else deps.alert(outcome.title, outcome.text)
  } catch (error) {
    deps.alert(
      "Can't restore these items",
      errorMessage(error) ?? 'The restore could not be confirmed. Check the refreshed list before trying again.',
    )
  }
  await deps.afterRestore()
  return true
}
