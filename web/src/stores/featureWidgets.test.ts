import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useFeatureWidgetsStore } from './featureWidgets.ts'
import { installFakeBridge, installFakeService } from '../test-support/fakeBridge.ts'
import type { FakeBridge, ServiceAnswer } from '../test-support/fakeBridge.ts'

let fake: FakeBridge
beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  fake = installFakeBridge()
})

describe('feature widgets store', () => {
  it('shares one request, then answers by key', async () => {
    const seen = installFakeService(fake, {
      'POST /account/feature_widgets': () => ({
        body: { data: [{ feature_key: 'dashboard-compact-view', is_dismissed: false }, { feature_key: 'old', is_dismissed: true }] },
      }),
    })
    const store = useFeatureWidgetsStore()
    await Promise.all([store.init(), store.init()])
    await store.init()
    expect(seen).toHaveLength(1)
    expect(store.isShown('dashboard-compact-view')).toBe(true)
    expect(store.isShown('old')).toBe(false)
    expect(store.isShown('dashboard-archive-filter')).toBe(false)
  })

  it('tries again at the next start after a failure', async () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {})
    const answers: ServiceAnswer[] = [{ status: 500, body: {} }, { body: { data: [{ feature_key: 'a' }] } }]
    const seen = installFakeService(fake, { 'POST /account/feature_widgets': () => answers.shift() ?? {} })
    const store = useFeatureWidgetsStore()
    await store.init()
    expect(store.loaded).toBe(false)
    expect(spy.mock.calls[0]?.[0]).toBe('Failed to load feature widgets')
    await store.init()
    expect(seen).toHaveLength(2)
    expect(store.isShown('a')).toBe(true)
  })
})
