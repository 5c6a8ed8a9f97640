import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { clearSession, readAccessToken } from './session.ts'
import { makeToken as token } from '../test-support/fakeBridge.ts'

beforeEach(() => localStorage.clear())
afterEach(() => {
  delete window.SIGNED_IN_USER_ID
})

describe('readAccessToken', () => {
  const user7 = token({ sub: '7', roles: [] })
  it.each([
    ['no record', undefined, null],
    ['invalid JSON', '{"accessToken":', null],
    ['a JSON text', '"abc"', null],
    ['a list', '["abc"]', null],
    ['null', 'null', null],
    ['no accessToken', '{"apiToken":"x"}', null],
    ['an accessToken that is not text', '{"accessToken":5}', null],
    ['the desktop record', JSON.stringify({ accessToken: user7 }), user7],
    ['the website record with other fields', JSON.stringify({ accessToken: 'opaque', apiToken: 'x' }), 'opaque'],
  ])('%s', (_, stored, expected) => {
    if (stored !== undefined) localStorage.setItem('user', stored)
    expect(readAccessToken()).toBe(expected)
  })

  it.each([
    ['the token of the browser account', '7', user7],
    ['the token of another account', '8', null],
    ['a token that does not decode', '7', null, 'not-a-jwt'],
  ])('with a browser account marker: %s', (_, marker, expected, stored = user7) => {
    window.SIGNED_IN_USER_ID = marker
    localStorage.setItem('user', JSON.stringify({ accessToken: stored }))
    expect(readAccessToken()).toBe(expected)
  })

  it('answers null when local storage is not available', () => {
    const original = Object.getOwnPropertyDescriptor(window, 'localStorage')
    if (original === undefined) throw new Error('the test page has no local storage')
    Object.defineProperty(window, 'localStorage', { configurable: true, get: () => { throw new Error('denied') } })
    try {
      expect(readAccessToken()).toBeNull()
    } finally {
      Object.defineProperty(window, 'localStorage', original)
    }
  })
})

describe('clearSession', () => {
  it('removes the record in the desktop program', () => {
    localStorage.setItem('user', JSON.stringify({ accessToken: token({ sub: '1' }) }))
    clearSession()
    expect(localStorage.getItem('user')).toBeNull()
  })

  it('keeps the record of another login on a browser account page', () => {
    window.SIGNED_IN_USER_ID = '2'
    const stored = JSON.stringify({ accessToken: token({ sub: '1' }) })
    localStorage.setItem('user', stored)
    clearSession()
    expect(localStorage.getItem('user')).toBe(stored)
  })
})
