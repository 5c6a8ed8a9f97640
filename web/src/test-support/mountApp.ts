// Mounts a component the way the application does: store container, router and the
// application-wide directive and emitter.
import { mount } from '@vue/test-utils'
import type { VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import type { Pinia } from 'pinia'
import { createMemoryHistory } from 'vue-router'
import type { Router } from 'vue-router'
import type { Component, ComponentPublicInstance } from 'vue'
import { createAppRouter } from '../router/index.ts'
import { overlayRoot } from '../directives/overlayRoot.ts'
import { createEmitter, EMITTER_KEY } from '../emitter.ts'
import type { AppEmitter } from '../emitter.ts'

export interface MountOptions {
  path?: string
  props?: Record<string, unknown>
  attachTo?: Element | string
}

export interface MountedApp {
  wrapper: VueWrapper<ComponentPublicInstance>
  router: Router
  pinia: Pinia
  emitter: AppEmitter
}

export async function mountWithApp(
  component: Component,
  { path = '/', props = {}, attachTo }: MountOptions = {},
): Promise<MountedApp> {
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
