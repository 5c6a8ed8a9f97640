import { describe, expect, it } from 'vitest'
import { detectLocalMode, isLocalHost, localDevelopmentMode } from './localMode.ts'
import { installFakeBridge } from './test-support/fakeBridge.ts'

describe('local development mode', () => {
  it.each([
    ['http://localhost:8080', true],
    ['http://LOCALHOST.:8080', true],
    ['http://api.kelvoran.localhost:8080', true],
    ['http://[::1]:8080', true],
    ['https://127.0.0.1:47443', true],
    ['https://127.10.200.3', true],
    ['https://128.0.0.1', false],
    ['https://api.kelvoran.com', false],
    ['https://localhost.example.com', false],
  ])('%s → %s', async (address, expected) => {
    installFakeBridge({ commands: { api_url: () => address } })
    localDevelopmentMode.value = !expected
    await detectLocalMode()
    expect(localDevelopmentMode.value).toBe(expected)
  })

  it.each([['127.0.0.0001'], ['127.0.0'], ['127.a.0.1']])('%s is not a loopback address', (host) => {
    expect(isLocalHost(host)).toBe(false)
  })

  it('does nothing on the website', async () => {
    const fake = installFakeBridge({ desktop: false })
    localDevelopmentMode.value = false
    await detectLocalMode()
    expect(fake.calls).toHaveLength(0)
  })
})
