// The flags a card and a row share: what the item may show and offer in the desktop app.
import { inject } from 'vue'
import type { Ref } from 'vue'
import type { JobItem } from '../../types/records.ts'
import { isDesktopRuntime } from '../../native/bridge.ts'
import { EMITTER_KEY } from '../../emitter.ts'
import type { AppEmitter } from '../../emitter.ts'
import { useUserStore } from '../../stores/user.ts'
import { categoryOf } from './statusCategories.ts'
import { isDeletedWithBox, isUnderMaintenance } from './compactStatus.ts'
import { restorableItems } from './batchRestore.ts'
import { isWebLink, openWebLink } from './safeLink.ts'

const ARCHIVE_TYPES = new Set(['siterip', 'upload', 'seedbox', 'movie'])
const SPEED_HELP_TYPES = new Set(['siterip', 'seedbox', 'movie'])

export interface JobWarning {
  key: string
  text: string
  restart?: boolean
}

export function jobWarnings(job: JobItem): JobWarning[] {
  const warnings: JobWarning[] = []
  if (isUnderMaintenance(job)) warnings.push({ key: 'maintenance', text: 'This source is under maintenance, delivery will resume soon' })
  if (job.source_site_disabled) warnings.push({ key: 'disabled', text: 'This item cannot be delivered' })
  else if (job.probably_undeliverable) warnings.push({ key: 'probably', text: 'This item probably cannot be delivered' })
  if (job.is_drive_fail && job.job_type === 'siterip' && !job.is_in_archive) {
    warnings.push({ key: 'drive', text: 'Drive failure', restart: true })
  } else if (job.is_drive_fail && job.job_type === 'upload') {
    warnings.push({ key: 'drive', text: 'Drive failure' })
  }
  return warnings
}

/**
 * The card's flags, each read afresh from the item when the card renders: a page of cards
 * makes no computed value per flag, and the card's render follows the item fields it reads.
 */
export function useJobLi(tj: Ref<JobItem>) {
  const emitter = inject<AppEmitter | null>(EMITTER_KEY, null)
  const userStore = useUserStore()

  return {
    emitter,
    get deletedWithBox() {
      return isDeletedWithBox(tj.value)
    },
    get unavailable() {
      return categoryOf(tj.value) === 'unavailable'
    },
    get hasFiles() {
      return tj.value.files_count > 0 && !this.deletedWithBox
    },
    get hasTimeline() {
      return tj.value.status_timeline.length > 0
    },
    get canExpand() {
      return this.hasFiles || this.hasTimeline
    },
    get restorable() {
      return restorableItems([tj.value]).length === 1
    },
    get showVeil() {
      return this.unavailable || this.deletedWithBox
    },
    get showAppDownloadButton() {
      return !this.deletedWithBox && isDesktopRuntime()
    },
    get showArchiveButton() {
      const job = tj.value
      return job.is_completed && !job.is_in_archive && !job.is_moved_to_plex && ARCHIVE_TYPES.has(job.job_type)
    },
    get showSpeedHelp() {
      return SPEED_HELP_TYPES.has(tj.value.job_type)
    },
    get showSource() {
      const source = tj.value.source
      return source !== null && source.show_link && isWebLink(source.slug)
    },
    get titleLink() {
      return tj.value.show_link && isWebLink(tj.value.slug) ? tj.value.slug : null
    },
    get hasCompletionBadge() {
      return userStore.isJobBadgePresent(tj.value, 'job_torrent_completed') || userStore.isJobBadgePresent(tj.value, 'movie_completed')
    },
    get warnings() {
      return jobWarnings(tj.value)
    },
    openTitle: () => (tj.value.show_link ? openWebLink(tj.value.slug) : false),
    openSource: () => openWebLink(tj.value.source?.slug),
    moveToTrash: () => emitter?.emit('job-toggle-archive', tj.value),
    restore: () => emitter?.emit('job-restore', tj.value),
  }
}

export type JobLiFlags = ReturnType<typeof useJobLi>
