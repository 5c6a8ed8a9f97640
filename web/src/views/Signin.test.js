import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import Signin from './Signin.vue'
import { deferred, installFakeBridge, installFakeService, makeToken } from '../test-support/fakeBridge.js'
import { mountWithApp } from '../test-support/mountApp.js'

const WRONG_PIN = 'This PIN is wrong, expired or already used. Get a new one on the Profile page.'
const HELP = 'Get a one-time PIN on the Profile page. It works once, for 10 minutes.'
const NEW_TOKEN = makeToken({ sub: '42', roles: ['USER'] })

let fake
let wrapper
beforeEach(() => {
  localStorage.clear()
  fake = installFakeBridge()
})
afterEach(() => wrapper?.unmount())

async function signIn(typed, route) {
  const seen = installFakeService(fake, { 'POST /api/account/sing_by_pin': route })
  const mounted = await mountWithApp(Signin, { attachTo: document.body })
  wrapper = mounted.wrapper
  await wrapper.get('#tauri-signin-pin').setValue(typed)
  await wrapper.get('form').trigger('submit')
  await flushPromises()
  return { seen, router: mounted.router }
}

describe('Signin', () => {
  it('shows the heading, the field, the help line and the footer, with the focus in the field', async () => {
    ;({ wrapper } = await mountWithApp(Signin, { attachTo: document.body }))
    expect(wrapper.get('h1').text()).toBe('Sign in to your account')
    const input = wrapper.get('#tauri-signin-pin')
    expect(input.attributes()).toMatchObject({
      name: 'pin',
      placeholder: 'PIN',
      autocomplete: 'one-time-code',
      inputmode: 'numeric',
      maxlength: '6',
    })
    expect(input.element.required).toBe(true)
    expect(document.activeElement).toBe(input.element)
    expect(wrapper.get('label').text()).toBe('PIN *')
    expect(wrapper.text()).toContain(HELP)
    expect(wrapper.get('button[type=submit]').text()).toBe('Sign in')
    expect(wrapper.text()).toContain('Download manager for kelvoran.com')
  })

  it('sends the PIN trimmed, stores only the new token and opens the dashboard', async () => {
    localStorage.setItem('user', JSON.stringify({ accessToken: 'old', apiToken: 'api' }))
    const { seen, router } = await signIn('  12345 ', () => ({ body: { jwt: NEW_TOKEN } }))
    expect(seen[0]).toMatchObject({ method: 'POST', path: '/api/account/sing_by_pin', body: { pin: '12345' } })
    expect(seen[0].headers).toMatchObject({ 'X-Requested-With': 'XMLHttpRequest', Authorization: 'Bearer old' })
    expect(JSON.parse(localStorage.getItem('user'))).toEqual({ accessToken: NEW_TOKEN })
    expect(router.currentRoute.value.path).toBe('/jobs')
  })

  it.each([
    ['a refused PIN', () => ({ status: 400, body: { message: 'bad pin' } })],
    ['a service error', () => ({ status: 500, body: '<h1>oops</h1>', headers: { 'content-type': 'text/html' } })],
    ['an answer without a token', () => ({ body: { ok: true } })],
    ['an empty token', () => ({ body: { jwt: '' } })],
    ['a transport failure', () => Promise.reject(new Error('connection refused'))],
  ])('shows the same text for %s and keeps the PIN', async (_, route) => {
    const { router } = await signIn('654321', route)
    const alert = wrapper.get('[role=alert]')
    expect(alert.text()).toBe(WRONG_PIN)
    expect(wrapper.text()).not.toContain(HELP)
    expect(wrapper.get('#tauri-signin-pin').attributes('aria-invalid')).toBe('true')
    expect(wrapper.get('#tauri-signin-pin').element.value).toBe('654321')
    expect(router.currentRoute.value.path).toBe('/')
    expect(localStorage.getItem('user')).toBeNull()
    expect(wrapper.find('[data-spinner]').exists()).toBe(false)
  })

  it('shows a spinner while the request runs and clears the error when it starts', async () => {
    const answer = deferred()
    let calls = 0
    const route = () => (++calls === 1 ? { status: 400, body: {} } : answer.promise)
    await signIn('1', route)
    expect(wrapper.find('[role=alert]').exists()).toBe(true)
    await wrapper.get('form').trigger('submit')
    await flushPromises()
    expect(wrapper.find('[data-spinner]').exists()).toBe(true)
    expect(wrapper.get('button[type=submit]').element.disabled).toBe(true)
    expect(wrapper.find('[role=alert]').exists()).toBe(false)
    answer.resolve({ body: { jwt: NEW_TOKEN } })
    await flushPromises()
    expect(wrapper.find('[data-spinner]').exists()).toBe(false)
  })
})
