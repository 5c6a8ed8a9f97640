// Mounts a component the way the application does: store container, router and the
// application-wide directive and emitter.
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory } from 'vue-router'
import { createAppRouter } from '../router/index.js'
import { overlayRoot } from '../directives/overlayRoot.js'
import { createEmitter, EMITTER_KEY } from '../emitter.js'

export async function mountWithApp(component, { path = '/', props = {}, attachTo } = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = createAppRouter(createMemoryHistory())
  await router.push(path)
  await router.isReady()
  const emitter = createEmitter()
  const wrapper = mount(component, {
    props,
    attachTo,
    global: {
      plugins: [router, pinia],
      directives: { 'vue-overlay-root': overlayRoot },
      provide: { [EMITTER_KEY]: emitter },
    },
  })
  return { wrapper, router, pinia, emitter }
}
