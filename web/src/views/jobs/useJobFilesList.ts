// The state of one item's file list: the filter sent with every fetch, the last answer, the
// per-row loading and refusal marks, and the list actions that end in a fetch.
import { computed, reactive, ref, watch } from 'vue'
import type { Ref } from 'vue'
import {
  deleteJobFile,
  getJobFiles,
  pdfJob,
  selectJobAllFiles,
  unzipJob,
  unzipJobFile,
} from '../../services/jobService.ts'
import type { HasId } from '../../services/jobService.ts'
import { useUserStore } from '../../stores/user.ts'
import type { JobFile, JobFilesAnswer, JobFilesFilter } from '../../types/records.ts'

export const FIRST_PER_PAGE = 10
export const REFUSED_WITHOUT_MESSAGE = 'The file could not be changed.'

/** The filter of a fresh list: page 1 of 10 in path order, nothing else set. */
export function initialFilesFilter(): JobFilesFilter {
  return {
    page: 1,
    per_page: FIRST_PER_PAGE,
    q: null,
    mp4: null,
    error: null,
    unknown: null,
    deleted: null,
    duration: null,
    job_convert: null,
    job_convert_files: null,
    video_only: null,
    checked_only: null,
    checked_ids: null,
    sort: null,
  }
}

/** What a row shows besides its file. */
export interface FileRowMarks {
  loading: boolean
  delete_refusal: string | null
}

/** The trash counts after one file went from `before` to `after`, never below zero. */
export function adjustTrashCounts(answer: JobFilesAnswer, before: JobFile, after: JobFile): void {
  const step = (was: boolean, is: boolean): number => (is === was ? 0 : is ? 1 : -1)
  const pending = (file: JobFile): boolean => file.is_deleted && file.quarantined_at === null
  answer.hidden_files_count = Math.max(0, answer.hidden_files_count + step(before.is_deleted, after.is_deleted))
  answer.hidden_quarantine_pending_count = Math.max(
    0,
    answer.hidden_quarantine_pending_count + step(pending(before), pending(after)),
  )
  if (answer.hidden_files_count === 0) answer.hidden_quarantine_next_at = null
}

export interface FilesListHooks {
  /** Called when a delete or restore changed a file's trash state. */
  trashChanged?: () => void
}

export function useJobFilesList(item: Ref<HasId>, hooks: FilesListHooks = {}) {
  const filter = reactive<JobFilesFilter>(initialFilesFilter())
  const answer = ref<JobFilesAnswer | null>(null)
  const loading = ref(false)
  const marks = reactive<Record<string, FileRowMarks>>({})
  const userStore = useUserStore()
  // Only the newest fetch may write the list: a slow answer for an old page must not
  // replace the page the user has gone on to.
  let latest = 0

  const files = computed<JobFile[]>(() => answer.value?.data ?? [])

  function marksOf(file: Pick<JobFile, 'id'>): FileRowMarks {
    const key = String(file.id)
    return (marks[key] ??= { loading: false, delete_refusal: null })
  }

  async function fetch(): Promise<void> {
    const request = ++latest
    loading.value = true
    try {
      const next = await getJobFiles(item.value, { ...filter })
      if (request !== latest) return
      answer.value = next
      void userStore.fetchBadges().catch((error: unknown) => console.error(error))
    } catch (error) {
      console.error(error)
    } finally {
      if (request === latest) loading.value = false
    }
  }

  // A change of page, page size or trash view fetches by itself; the actions below that
  // change other values fetch once, whether or not they also moved one of these.
  const watched = (): string => [filter.page, filter.per_page, filter.deleted].map(String).join('|')
  watch(watched, () => void fetch())

  function changeThenFetch(change: () => void): void {
    const before = watched()
    change()
    if (watched() === before) void fetch()
  }

  function search(q: string): void {
    changeThenFetch(() => {
      filter.q = q === '' ? null : q
      filter.page = 1
    })
  }

  function clearFilters(): void {
    const fresh = initialFilesFilter()
    for (const key of Object.keys(fresh) as (keyof JobFilesFilter)[]) {
      if (key !== 'per_page') Object.assign(filter, { [key]: fresh[key] })
    }
  }

  function showAllFiles(): void {
    changeThenFetch(clearFilters)
  }

  function showMp4(): void {
    changeThenFetch(() => {
      clearFilters()
      filter.mp4 = true
    })
  }

  function sortBy(sort: JobFilesFilter['sort']): void {
    changeThenFetch(() => {
      filter.sort = sort ?? null
      filter.page = 1
    })
  }

  function setTrash(on: boolean): void {
    filter.deleted = on ? true : null
  }

  function replaceFile(file: JobFile): void {
    const list = answer.value?.data
    const index = list?.findIndex((row) => row.id === file.id) ?? -1
    if (list && index >= 0) list[index] = file
  }

  /** Moves a file to the trash (`deleted` true) or back; a refusal shows on its row. */
  async function setFileDeleted(file: JobFile, deleted: boolean): Promise<void> {
    const rowMarks = marksOf(file)
    rowMarks.loading = true
    try {
      const result = await deleteJobFile(item.value, file, deleted)
      if (!result.status) {
        // A refusal without a text still has to show that nothing changed.
        rowMarks.delete_refusal = result.message || REFUSED_WITHOUT_MESSAGE
        return
      }
      rowMarks.delete_refusal = null
      const after = result.data ?? { ...file, is_deleted: deleted }
      replaceFile(after)
      if (answer.value) adjustTrashCounts(answer.value, file, after)
      if (after.is_deleted !== file.is_deleted) hooks.trashChanged?.()
    } catch (error) {
      console.error(error)
    } finally {
      rowMarks.loading = false
    }
  }

  async function unzipFile(file: JobFile): Promise<void> {
    const rowMarks = marksOf(file)
    rowMarks.loading = true
    try {
      await unzipJobFile(item.value, file)
    } catch (error) {
      console.error(error)
    } finally {
      rowMarks.loading = false
    }
    await fetch()
  }

  async function runListAction(action: 'select-all' | 'unzip-all' | 'pdf-all'): Promise<void> {
    loading.value = true
    try {
      if (action === 'select-all') await selectJobAllFiles(item.value)
      else if (action === 'unzip-all') await unzipJob(item.value)
      else await pdfJob(item.value)
    } catch (error) {
      console.error(error)
    }
    await fetch()
  }

  /** The row's new display name; a search may no longer match it, so the list is fetched again. */
  function renamed(fileId: number, displayName: string | null): void {
    const row = files.value.find((file) => file.id === fileId)
    if (row) row.display_filename = displayName
    if (filter.q) void fetch()
  }

  const allChecked = computed(() => files.value.length > 0 && files.value.every((file) => file.checked))
  function checkAll(on: boolean): void {
    for (const file of files.value) file.checked = on
  }

  return {
    filter,
    answer,
    loading,
    files,
    marksOf,
    fetch,
    search,
    showAllFiles,
    showMp4,
    sortBy,
    setTrash,
    replaceFile,
    setFileDeleted,
    unzipFile,
    runListAction,
    renamed,
    allChecked,
    checkAll,
  }
}

export type JobFilesList = ReturnType<typeof useJobFilesList>
