import { beforeEach, describe, expect, it } from 'vitest'
import { createMemoryHistory, createWebHashHistory } from 'vue-router'
import type { RouteLocationNormalized } from 'vue-router'
import { createAppRouter, scrollBehavior } from './index.ts'

beforeEach(() => localStorage.clear())

async function routerAt(path: string, history = createMemoryHistory()) {
  const router = createAppRouter(history)
  await router.push(path)
  await router.isReady()
  return router
}

describe('routes and the upscales guard', () => {
  it.each([
    ['/upscales', null, '/'],
    ['/upscales/3', null, '/'],
    ['/upscales', '{"accessToken":', '/'],
    ['/upscales', JSON.stringify({ accessToken: 't' }), '/upscales'],
    ['/upscales/3', JSON.stringify({ accessToken: 't' }), '/upscales/3'],
    ['/jobs/2', null, '/jobs/2'],
  ])('%s with stored user %s lands on %s', async (path, stored, expected) => {
    if (stored !== null) localStorage.setItem('user', stored)
    const router = await routerAt(path)
    expect(router.currentRoute.value.fullPath).toBe(expected)
  })

  it('gives the page number to the view of the first record', async () => {
    const router = await routerAt('/jobs/4')
    const route = router.currentRoute.value
    expect(route.matched[0]?.path).toBe('/jobs')
    expect(route.params.page).toBe('4')
  })

  it('starts on the sign-in route without a hash, also with a stored token', async () => {
    localStorage.setItem('user', JSON.stringify({ accessToken: 't' }))
    window.history.replaceState(null, '', '/index.html')
    const history = createWebHashHistory()
    const router = createAppRouter(history)
    router.push(history.location)
    await router.isReady()
    expect(router.currentRoute.value.path).toBe('/')
    const view = router.currentRoute.value.matched[0]?.components?.default
    expect(view && 'name' in view ? view.name : undefined).toBe('Signin')
  })

  it('has no catch-all route', async () => {
    const router = await routerAt('/')
    expect(router.resolve('/nowhere').matched).toHaveLength(0)
  })
})

describe('scrollBehavior', () => {
  const router = createAppRouter(createMemoryHistory())
  localStorage.setItem('user', JSON.stringify({ accessToken: 't' }))
  // The route as navigation hands it to the scroll rule.
  const at = (path: string): RouteLocationNormalized => {
    const { path: resolved, name, params, query, hash, fullPath, matched, meta } = router.resolve(path)
    return { path: resolved, name: name ?? undefined, params, query, hash, fullPath, matched, meta, redirectedFrom: undefined }
  }
  const saved = { left: 0, top: 480 }

  it.each([
    ['another page of the dashboard', '/jobs/1', '/jobs/2', null, false],
    ['another page of the dashboard, going back', '/jobs/2', '/jobs', saved, false],
    ['from the dashboard to the upscales view', '/jobs/3', '/upscales', null, { top: 0 }],
    ['back to the dashboard', '/upscales', '/jobs/3', saved, saved],
    ['from sign-in to the dashboard', '/', '/jobs', null, { top: 0 }],
  ])('%s', (_, from, to, savedPosition, expected) => {
    expect(scrollBehavior(at(to), at(from), savedPosition)).toEqual(expected)
  })
})
