// The flags a card and a row share: what the item may show and offer in the desktop app.
import { computed, inject } from 'vue'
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

export function useJobLi(tj: Ref<JobItem>) {
  const emitter = inject<AppEmitter | null>(EMITTER_KEY, null)
  const userStore = useUserStore()

  const deletedWithBox = computed(() => isDeletedWithBox(tj.value))
  const unavailable = computed(() => categoryOf(tj.value) === 'unavailable')
  const hasFiles = computed(() => tj.value.files_count > 0 && !deletedWithBox.value)
  const hasTimeline = computed(() => tj.value.status_timeline.length > 0)
  const restorable = computed(() => restorableItems([tj.value]).length === 1)

  return {
    emitter,
    deletedWithBox,
    unavailable,
    hasFiles,
    hasTimeline,
    canExpand: computed(() => hasFiles.value || hasTimeline.value),
    restorable,
    paused: computed(() => tj.value.is_paused),
    actionNeeded: computed(() => tj.value.is_paused || restorable.value),
    showVeil: computed(() => unavailable.value || deletedWithBox.value),
    showAppDownloadButton: computed(() => !deletedWithBox.value && isDesktopRuntime()),
    showArchiveButton: computed(
      () => tj.value.is_completed && !tj.value.is_in_archive && !tj.value.is_moved_to_plex && ARCHIVE_TYPES.has(tj.value.job_type),
    ),
    showSpeedHelp: computed(() => SPEED_HELP_TYPES.has(tj.value.job_type)),
    showSource: computed(() => tj.value.source !== null && tj.value.source.show_link && isWebLink(tj.value.source.slug)),
    titleLink: computed(() => (tj.value.show_link && isWebLink(tj.value.slug) ? tj.value.slug : null)),
    hasCompletionBadge: computed(
      () => userStore.isJobBadgePresent(tj.value, 'job_torrent_completed') || userStore.isJobBadgePresent(tj.value, 'movie_completed'),
    ),
    warnings: computed(() => jobWarnings(tj.value)),
    openTitle: () => (tj.value.show_link ? openWebLink(tj.value.slug) : false),
    openSource: () => openWebLink(tj.value.source?.slug),
    moveToTrash: () => emitter?.emit('job-toggle-archive', tj.value),
    restore: () => emitter?.emit('job-restore', tj.value),
  }
}

export type JobLiFlags = ReturnType<typeof useJobLi>
