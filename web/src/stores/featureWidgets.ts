// The service-driven hints: fetched once per page life, then asked for by their key.
import { defineStore } from 'pinia'
import accountService from '../services/account.ts'
import type { FeatureWidget } from '../types/records.ts'

interface FeatureWidgetsState {
  widgets: FeatureWidget[]
  loaded: boolean
}

// The request under way, shared by every caller that starts while it runs.
let pending: Promise<void> | null = null

export const useFeatureWidgetsStore = defineStore('featureWidgets', {
  state: (): FeatureWidgetsState => ({ widgets: [], loaded: false }),

  getters: {
    widget(state) {
      return (key: string): FeatureWidget | null => state.widgets.find((widget) => widget.feature_key === key) ?? null
    },
    /** A hint shows while the service offers it and the user has not dismissed it. */
    isShown(): (key: string) => boolean {
      return (key) => {
        const widget = this.widget(key)
        return widget !== null && !widget.is_dismissed
      }
    },
  },

  actions: {
    // Both views start it; a failure is written to the console and the next start tries again.
    init(): Promise<void> {
      if (this.loaded) return Promise.resolve()
      pending ??= accountService
        .fetchFeatureWidgets()
        .then((widgets) => {
          this.widgets = widgets
          this.loaded = true
        })
        .catch((error: unknown) => {
          console.error('Failed to load feature widgets', error)
        })
        .finally(() => {
          pending = null
        })
      return pending
    },
  },
})

export default useFeatureWidgetsStore
