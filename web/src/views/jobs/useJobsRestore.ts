// Restoring removed items: one from its card, or every restorable item of a page at once.
import { ref } from 'vue'
import type { JobItem } from '../../types/records.ts'
import { getJob, restoreJob, restoreJobs } from '../../services/jobService.ts'
import { useUserStore } from '../../stores/user.ts'
import { askConfirm, showAlert } from '../../shell/alerts.ts'
import type { AppEmitter } from '../../emitter.ts'
import type { JobsListing } from './jobsListing.ts'
import type { ListingState, PageSection } from './listingState.ts'
import { runBatchRestore } from './batchRestore.ts'
import { errorMessage } from './trashUndo.ts'

export function useJobsRestore(
  state: ListingState,
  listing: JobsListing,
  options: { emitter: AppEmitter | null; mounted: () => boolean; goToPage: (page: number) => Promise<void> },
) {
  const userStore = useUserStore()
  const restoringPage = ref<number | null>(null)

  function refreshAccount() {
    userStore.fetchBadges().catch(() => {})
    void userStore.fetchUsage()
  }

  async function restore(job: JobItem) {
    try {
      await restoreJob(job)
    } catch (error) {
      void showAlert(
        "Can't restore this item",
        errorMessage(error) ?? 'Something went wrong while restoring this item. Please try again.',
      )
      return
    }
    try {
      const fresh = await getJob(job.id)
      if (fresh !== null) listing.merge(fresh)
    } catch (error) {
      console.error('Failed to load the restored item', error)
    }
    refreshAccount()
  }

  function snapshot(): string | null {
    if (!options.mounted()) return null
    return JSON.stringify([state.filter, state.job_status, state.plex_node_filter, listing.currentTicket()])
  }

  async function restorePage(section: PageSection) {
    if (restoringPage.value !== null) return
    restoringPage.value = section.page
    try {
      await runBatchRestore(section.jobs, section.page, {
        confirm: (texts) => askConfirm(texts),
        snapshot,
        restoreJobs,
        alert: (title, text) => void showAlert(title, text),
        toast: (message) => options.emitter?.emit('toast', { message, type: 'success' }),
        afterRestore: async () => {
          await listing.fullReload({ keepData: true })
          refreshAccount()
          const last = state.pagination.total_pages
          if (last > 0 && state.page > last) await options.goToPage(last)
        },
      })
    } finally {
      restoringPage.value = null
    }
  }

  return { restore, restorePage, restoringPage, refreshAccount }
}
