// Start-up of the front end. Bridge failures only write their console lines: the application
// mounts in any case.
import './bigintJson.js'
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import VueAwesomePaginate from 'vue-awesome-paginate'
import Tauri from './Tauri.vue'
import { createAppRouter } from './router/index.js'
import { createEmitter, EMITTER_KEY } from './emitter.js'
import { overlayRoot } from './directives/overlayRoot.js'
import { detectLocalMode } from './localMode.js'
import { ensureDownloadListeners } from './downloads/downloadQueue.js'

export async function startApp(mountPoint = '#app', history = undefined) {
  try {
    await ensureDownloadListeners()
  } catch (error) {
    console.error('Failed to listen for download progress.', error)
  }

  const pinia = createPinia()
  const app = createApp(Tauri)
  app.provide(EMITTER_KEY, createEmitter())
  app.directive('vue-overlay-root', overlayRoot)

  try {
    await detectLocalMode()
  } catch (error) {
    console.error('Failed to initialize the download folder environment.', error)
  }

  const router = createAppRouter(history)
  app.use(router)
  app.use(pinia)
  app.use(VueAwesomePaginate)
  app.mount(mountPoint)
  return { app, router }
}
