import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import Signin from './Signin.vue'
import { deferred, installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.ts'
import type { FakeBridge, ServiceAnswer, ServiceRoute } from '../test-support/fakeBridge.ts'
import { mountWithApp } from '../test-support/mountApp.ts'
import type { MountedApp } from '../test-support/mountApp.ts'

const WRONG_PIN = 'This PIN is wrong, expired or already used. Get a new one on the Profile page.'
const HELP = 'Get a one-time PIN on the Profile page. It works once, for 10 minutes.'
const NEW_TOKEN = makeToken({ sub: '42', roles: ['USER'] })

let fake: FakeBridge
let wrapper: MountedApp['wrapper'] | undefined
beforeEach(() => {
  localStorage.clear()
  fake = installFakeBridge()
})
afterEach(() => wrapper?.unmount())

type Wrapper = MountedApp['wrapper']

function element<T extends Element>(view: Wrapper, selector: string, kind: new () => T): T {
  const found = view.get(selector).element
  if (!(found instanceof kind)) throw new Error(selector + ' is not a ' + kind.name)
  return found
}

async function mountSignin(): Promise<Wrapper> {
  const mounted = await mountWithApp(Signin, { attachTo: document.body })
  wrapper = mounted.wrapper
  return mounted.wrapper
}

async function signIn(typed: string, route: ServiceRoute) {
  const seen = installFakeService(fake, { 'POST /api/account/sing_by_pin': route })
  const mounted = await mountWithApp(Signin, { attachTo: document.body })
  wrapper = mounted.wrapper
  await wrapper.get('#tauri-signin-pin').setValue(typed)
  await wrapper.get('form').trigger('submit')
  await flushPromises()
  return { seen, router: mounted.router, wrapper: mounted.wrapper }
}

describe('Signin', () => {
  it('shows the heading, the field, the help line and the footer, with the focus in the field', async () => {
    const view = await mountSignin()
    expect(view.get('h1').text()).toBe('Sign in to your account')
    const input = view.get('#tauri-signin-pin')
    expect(input.attributes()).toMatchObject({
      name: 'pin',
      placeholder: 'PIN',
      autocomplete: 'one-time-code',
      inputmode: 'numeric',
      maxlength: '6',
    })
    expect(element(view, '#tauri-signin-pin', HTMLInputElement).required).toBe(true)
    expect(document.activeElement).toBe(input.element)
    expect(view.get('label').text()).toBe('PIN *')
    expect(view.text()).toContain(HELP)
    expect(view.get('button[type=submit]').text()).toBe('Sign in')
    expect(view.text()).toContain('Download manager for kelvoran.com')
  })

  it('sends the PIN trimmed, stores only the new token and opens the dashboard', async () => {
    localStorage.setItem('user', JSON.stringify({ accessToken: 'old', apiToken: 'api' }))
    const { seen, router } = await signIn('  12345 ', () => ({ body: { jwt: NEW_TOKEN } }))
    expect(seen[0]).toMatchObject({ method: 'POST', path: '/api/account/sing_by_pin', body: { pin: '12345' } })
    expect(seen[0]?.headers).toMatchObject({ 'X-Requested-With': 'XMLHttpRequest', Authorization: 'Bearer old' })
    expect(JSON.parse(localStorage.getItem('user') ?? 'null')).toEqual({ accessToken: NEW_TOKEN })
    expect(router.currentRoute.value.path).toBe('/jobs')
  })

  it.each<[string, ServiceRoute]>([
    ['a refused PIN', () => ({ status: 400, body: { message: 'bad pin' } })],
    ['a service error', () => ({ status: 500, body: '<h1>oops</h1>', headers: { 'content-type': 'text/html' } })],
    ['an answer without a token', () => ({ body: { ok: true } })],
    ['an empty token', () => ({ body: { jwt: '' } })],
    ['a transport failure', () => Promise.reject(new Error('connection refused'))],
  ])('shows the same text for %s and keeps the PIN', async (_, route) => {
    const { router, wrapper: view } = await signIn('654321', route)
    const alert = view.get('[role=alert]')
    expect(alert.text()).toBe(WRONG_PIN)
    expect(view.text()).not.toContain(HELP)
    expect(view.get('#tauri-signin-pin').attributes('aria-invalid')).toBe('true')
    expect(element(view, '#tauri-signin-pin', HTMLInputElement).value).toBe('654321')
    expect(router.currentRoute.value.path).toBe('/')
    expect(localStorage.getItem('user')).toBeNull()
    expect(view.find('[data-spinner]').exists()).toBe(false)
  })

  it('gives up on a service that never answers after 30 seconds and lets the user try again', async () => {
    vi.useFakeTimers()
    try {
      const never = deferred<ServiceAnswer>()
      const { wrapper: view } = await signIn('777777', () => never.promise)
      expect(view.find('[data-spinner]').exists()).toBe(true)
      await vi.advanceTimersByTimeAsync(29_000)
      expect(view.find('[role=alert]').exists()).toBe(false)
      await vi.advanceTimersByTimeAsync(1_000)
      await flushPromises()
      expect(view.get('[role=alert]').text()).toBe(WRONG_PIN)
      expect(view.find('[data-spinner]').exists()).toBe(false)
      expect(element(view, 'button[type=submit]', HTMLButtonElement).disabled).toBe(false)
    } finally {
      vi.useRealTimers()
    }
  })

  it('shows a spinner while the request runs and clears the error when it starts', async () => {
    const answer = deferred<ServiceAnswer>()
    let calls = 0
    const route = () => (++calls === 1 ? { status: 400, body: {} } : answer.promise)
    const { wrapper: view } = await signIn('1', route)
    expect(view.find('[role=alert]').exists()).toBe(true)
    await view.get('form').trigger('submit')
    await flushPromises()
    expect(view.find('[data-spinner]').exists()).toBe(true)
    expect(element(view, 'button[type=submit]', HTMLButtonElement).disabled).toBe(true)
    expect(view.find('[role=alert]').exists()).toBe(false)
    answer.resolve({ body: { jwt: NEW_TOKEN } })
    await flushPromises()
    expect(view.find('[data-spinner]').exists()).toBe(false)
  })
})
