// Start-up of the front end. Bridge failures only write their console lines: the application
// mounts in any case.
import './bigintJson.ts'
import { createApp } from 'vue'
import type { App } from 'vue'
import type { Router, RouterHistory } from 'vue-router'
import { createPinia } from 'pinia'
import VueAwesomePaginate from 'vue-awesome-paginate'
import Tauri from './Tauri.vue'
import { createAppRouter } from './router/index.ts'
import { createEmitter, EMITTER_KEY } from './emitter.ts'
import { overlayRoot } from './directives/overlayRoot.ts'
import { detectLocalMode } from './localMode.ts'
import { ensureDownloadListeners } from './downloads/downloadQueue.ts'
import { installTestHooks } from './testHooks.ts'

export async function startApp(
  mountPoint: string | Element = '#app',
  history: RouterHistory | undefined = undefined,
): Promise<{ app: App; router: Router }> {
  try {
    await ensureDownloadListeners()
  } catch (error) {
    console.error('Failed to listen for download progress.', error)
  }

  const pinia = createPinia()
  const app = createApp(Tauri)
  const emitter = createEmitter()
  app.provide(EMITTER_KEY, emitter)
  app.directive('vue-overlay-root', overlayRoot)

  try {
    await detectLocalMode()
  } catch (error) {
    console.error('Failed to initialize the download folder environment.', error)
  }
  installTestHooks(window, emitter)

  const router = createAppRouter(history)
  app.use(router)
  app.use(pinia)
  app.use(VueAwesomePaginate)
  app.mount(mountPoint)
  return { app, router }
}
