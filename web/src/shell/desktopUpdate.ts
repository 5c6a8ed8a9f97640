// The self-update offer of the root shell: checks every six hours, waits while downloads run,
// installs through the native side and restarts into the new version.
import { ref, watch } from 'vue'
import type { Ref } from 'vue'
import { createChannel, invoke } from '../native/bridge.ts'
import { isAppUpdateDownloadEvent, isAppUpdateMetadata } from '../types/guards.ts'
import type { AppUpdateMetadata } from '../types/records.ts'

export const CHECK_INTERVAL_MS = 360 * 60 * 1000

export type UpdateState = 'idle' | 'checking' | 'available' | 'waiting' | 'installing' | 'installed' | 'error'

export interface DesktopUpdate {
  state: Ref<UpdateState>
  update: Ref<AppUpdateMetadata | null>
  installPercentage: Ref<number | null>
  restartFailed: Ref<boolean>
  check(): Promise<void>
  accept(): Promise<void>
  restart(): Promise<void>
  remindLater(): void
  dispose(): void
}

// The answer of `fetch_update`: an offer, or null when there is none.
function readOffer(answer: unknown): AppUpdateMetadata | null {
  if (answer === null || answer === undefined) return null
  if (!isAppUpdateMetadata(answer)) throw new Error('The update check answered something that is not an offer.')
  return answer
}

// downloadsActive: a function that reads (reactively) whether downloads are active.
export function useDesktopUpdate({ downloadsActive }: { downloadsActive: () => boolean }): DesktopUpdate {
  const state = ref<UpdateState>('idle')
  const update = ref<AppUpdateMetadata | null>(null)
  const installPercentage = ref<number | null>(null)
  const restartFailed = ref(false)
  let timer: ReturnType<typeof setTimeout> | null = null
  let unmounted = false

  function cancelTimer(): void {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function armTimer(): void {
    cancelTimer()
    timer = setTimeout(() => {
      timer = null
      check()
    }, CHECK_INTERVAL_MS)
  }

  async function check(): Promise<void> {
    if (state.value === 'checking' || state.value === 'installing' || state.value === 'installed') return
    const offered = state.value === 'waiting' ? update.value?.version : undefined
    state.value = 'checking'
    try {
      update.value = readOffer(await invoke('fetch_update'))
      if (unmounted) return
      if (update.value === null) state.value = 'idle'
      else state.value = update.value.version === offered ? 'waiting' : 'available'
    } catch (error) {
      console.error(error)
      if (unmounted) return
      state.value = 'error'
    }
    armTimer()
  }

  async function accept(): Promise<void> {
    if (update.value === null || (state.value !== 'available' && state.value !== 'waiting')) return
    if (downloadsActive()) {
      state.value = 'waiting'
      return
    }
    cancelTimer()
    state.value = 'installing'
    installPercentage.value = null
    const channel = createChannel((message) => {
      if (!isAppUpdateDownloadEvent(message) || message.event !== 'Progress') return
      const percentage = message.data.percentage
      if (percentage > 0) installPercentage.value = percentage
    })
    try {
      await invoke('install_update', { onEvent: channel })
      state.value = 'installed'
    } catch (error) {
      console.error(error)
      state.value = 'error'
      if (!unmounted) armTimer()
    }
  }

  async function restart(): Promise<void> {
    if (state.value !== 'installed' || downloadsActive()) return
    try {
      await invoke('restart_update')
    } catch (error) {
      console.error(error)
      restartFailed.value = true
    }
  }

  function remindLater(): void {
    if (state.value === 'installing' || state.value === 'installed') return
    update.value = null
    state.value = 'idle'
    armTimer()
  }

  // Whichever changes last, the end of the downloads or the wait, starts the installation.
  const stopWatching = watch(
    () => state.value === 'waiting' && !downloadsActive(),
    (ready) => {
      if (ready) accept()
    },
  )

  function dispose(): void {
    unmounted = true
    cancelTimer()
    stopWatching()
  }

  return {
    state,
    update,
    installPercentage,
    restartFailed,
    check,
    accept,
    restart,
    remindLater,
    dispose,
  }
}
