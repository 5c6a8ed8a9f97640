// The "Start with the computer" setting: the program's start-at-login registration, read and
// switched through the native side.
import { computed, ref } from 'vue'
import type { ComputedRef, Ref } from 'vue'
import { invoke } from '../native/bridge.ts'
import { isAppAutostartState } from '../types/guards.ts'
import type { AppAutostartState } from '../types/records.ts'

export const STARTUP_SETTING_ERROR = 'Could not access the startup setting.'
export const START_AT_LOGIN_HINT = 'Start in the background when you sign in.'

export type StartAtLoginTone = 'error' | 'refused' | 'on' | 'off'

export function startAtLoginTone(state: AppAutostartState | null, error: string | null): StartAtLoginTone {
  if (error !== null) return 'error'
  if (state?.refusal && !state.on) return 'refused'
  return state?.on ? 'on' : 'off'
}

export function startAtLoginHint(state: AppAutostartState | null, error: string | null): string {
  return error ?? (state?.refusal || START_AT_LOGIN_HINT)
}

export function startAtLoginSwitchDisabled(state: AppAutostartState | null, changing: boolean): boolean {
  return changing || Boolean(state?.refusal && !state.on)
}

export interface StartAtLogin {
  state: Ref<AppAutostartState | null>
  changing: Ref<boolean>
  error: Ref<string | null>
  tone: ComputedRef<StartAtLoginTone>
  hint: ComputedRef<string>
  switchDisabled: ComputedRef<boolean>
  /** Reads the registration, or switches it to `on` when a value is given. */
  readOrChange(on?: boolean): Promise<void>
}

export function useStartAtLogin(): StartAtLogin {
  const state = ref<AppAutostartState | null>(null)
  const changing = ref(false)
  const error = ref<string | null>(null)

  async function readOrChange(on?: boolean): Promise<void> {
    // One command at a time: a second turn while the first runs is dropped.
    if (changing.value) return
    changing.value = true
    error.value = null
    try {
      const answer = on === undefined ? await invoke('app_autostart_read') : await invoke('app_autostart_set', { on })
      if (!isAppAutostartState(answer)) throw new Error('unexpected start-at-login answer')
      state.value = answer
    } catch (failure) {
      console.error(failure)
      error.value = STARTUP_SETTING_ERROR
    } finally {
      changing.value = false
    }
  }

  return {
    state,
    changing,
    error,
    tone: computed(() => startAtLoginTone(state.value, error.value)),
    hint: computed(() => startAtLoginHint(state.value, error.value)),
    switchDisabled: computed(() => startAtLoginSwitchDisabled(state.value, changing.value)),
    readOrChange,
  }
}
