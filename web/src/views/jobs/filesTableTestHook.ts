// An end-to-end hook, installed only in local development mode: shows one item's file list in
// a panel of its own, so the list can be driven in the real program wherever the dashboard
// stands.
import { createApp, h } from 'vue'
import type { App } from 'vue'
import { createPinia } from 'pinia'
import { localDevelopmentMode } from '../../localMode.ts'
import { getJob } from '../../services/jobService.ts'
import { overlayRoot } from '../../directives/overlayRoot.ts'
import { createEmitter, EMITTER_KEY } from '../../emitter.ts'

export interface FilesTableTestHook {
  /** Shows the item's file list in `[data-test-files-host]`, replacing one shown before. */
  show(jobId: number): Promise<void>
}

declare global {
  interface Window {
    __kelvoranFilesTable?: FilesTableTestHook
  }
}

let shown: { app: App; host: HTMLElement } | null = null

async function show(jobId: number): Promise<void> {
  const item = await getJob(jobId)
  if (item === null) throw new Error(`Item ${String(jobId)} not found.`)
  if (shown) {
    shown.app.unmount()
    shown.host.remove()
  }
  const host = document.createElement('div')
  host.setAttribute('data-test-files-host', String(jobId))
  host.className = 'fixed inset-x-4 top-24 z-50 rounded-lg border border-slate-200 bg-white p-3 shadow-xl'
  document.body.append(host)
  // Loaded on first use, so the entry module does not carry the list.
  const { default: JobFilesTable } = await import('./JobFilesTable.vue')
  const app = createApp({ render: () => h(JobFilesTable, { tj: item }) })
  app.use(createPinia())
  app.provide(EMITTER_KEY, createEmitter())
  app.directive('vue-overlay-root', overlayRoot)
  app.mount(host)
  shown = { app, host }
}

/** Installs the hook on the window in local development mode only; answers whether it did. */
export function installFilesTableHook(target: Window = window): boolean {
  if (!localDevelopmentMode.value) return false
  target.__kelvoranFilesTable = { show }
  return true
}
