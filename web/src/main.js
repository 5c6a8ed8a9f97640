import './bigintJson.js'
import './style.css'
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import VueAwesomePaginate from 'vue-awesome-paginate'
import 'vue-awesome-paginate/dist/style.css'
import Tauri from './Tauri.vue'
import { createAppRouter } from './router/index.js'
import { createEmitter, EMITTER_KEY } from './emitter.js'
import { overlayRoot } from './directives/overlayRoot.js'
import { detectLocalMode } from './localMode.js'
import { ensureDownloadListeners } from './downloads/downloadQueue.js'

async function start() {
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

  app.use(createAppRouter())
  app.use(pinia)
  app.use(VueAwesomePaginate)
  app.mount('#app')
}

start()
