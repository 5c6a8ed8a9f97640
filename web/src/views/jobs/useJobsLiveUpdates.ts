// The dashboard's live updates: item changes merged into the lists, Plex progress kept, and
// the Plex subscription renewed on every connection. Lives exactly as long as the view.
import { onBeforeUnmount } from 'vue'
import { bus } from '../../emitter.ts'
import { useWsStore } from '../../stores/wsStore.ts'
import { readJobChange } from '../../services/jobAnswers.ts'
import { getJob } from '../../services/jobService.ts'
import type { JobsListing } from './jobsListing.ts'
import type { ListingState } from './listingState.ts'
import { takePlexProgress } from './plexNodes.ts'

export function useJobsLiveUpdates(state: ListingState, listing: JobsListing) {
  const ws = useWsStore()

  function onJob(payload: unknown) {
    const fresh = readJobChange(payload)
    if (fresh !== null) listing.merge(fresh)
  }

  async function onPlexUpload(payload: unknown) {
    const taken = takePlexProgress(payload)
    if (taken === null) return
    const { now, before } = taken
    if (now.moved && !before?.moved) {
      try {
        const fresh = await getJob(now.job_id)
        if (fresh !== null) listing.merge(fresh)
      } catch (error) {
        console.error('Failed to load the moved item', error)
      }
    }
    if (state.plex_node_filter !== null && before !== null && before.status !== now.status) {
      void listing.fullReload({ keepData: true })
    }
  }

  function onConnected() {
    ws.sendPlexCommand()
  }

  function start() {
    bus.on('ws:job', onJob)
    bus.on('ws:plex-upload', onPlexUpload)
    bus.on('ws:connected', onConnected)
    ws.sendPlexCommand()
    ws.init().catch((error: unknown) => console.error('Live updates are not available', error))
  }

  onBeforeUnmount(() => {
    bus.off('ws:job', onJob)
    bus.off('ws:plex-upload', onPlexUpload)
    bus.off('ws:connected', onConnected)
  })

  return { start, subscribeJob: (id: number) => void ws.sendJobCommand(id), ws }
}
