// The self-update offer of the root shell: checks every six hours, waits while downloads run,
// installs through the native side and restarts into the new version.
import { ref, watch } from 'vue'
import { createChannel, invoke } from '../native/bridge.js'

export const CHECK_INTERVAL_MS = 360 * 60 * 1000

// downloadsActive: a function that reads (reactively) whether downloads are active.
export function useDesktopUpdate({ downloadsActive }) {
  const state = ref('idle')
  const update = ref(null)
  const installPercentage = ref(null)
  const restartFailed = ref(false)
  let timer = null
  let unmounted = false

  function cancelTimer() {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function armTimer() {
    cancelTimer()
    timer = setTimeout(() => {
      timer = null
      check()
    }, CHECK_INTERVAL_MS)
  }

  async function check() {
    if (['checking', 'installing', 'installed'].includes(state.value)) return
    const offered = state.value === 'waiting' ? update.value?.version : undefined
    state.value = 'checking'
    try {
      const answer = await invoke('fetch_update')
      update.value = answer ?? null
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

  async function accept() {
    if (update.value === null || !['available', 'waiting'].includes(state.value)) return
    if (downloadsActive()) {
      state.value = 'waiting'
      return
    }
    cancelTimer()
    state.value = 'installing'
    installPercentage.value = null
    const channel = createChannel((message) => {
      const percentage = message?.data?.percentage
      if (message?.event === 'Progress' && percentage > 0) installPercentage.value = percentage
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

  async function restart() {
    if (state.value !== 'installed' || downloadsActive()) return
    try {
      await invoke('restart_update')
    } catch (error) {
      console.error(error)
      restartFailed.value = true
    }
  }

  function remindLater() {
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

  function dispose() {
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
