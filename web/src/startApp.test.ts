import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createMemoryHistory } from 'vue-router'
import type { App } from 'vue'
import { compileAhead } from './test-support/compileAhead.ts'

// Start-up keeps module state (one event subscription per page), so each case loads the
// modules afresh, as a new page would.
async function freshPage() {
  vi.resetModules()
  const { startApp } = await import('./startApp.ts')
  const { localDevelopmentMode } = await import('./localMode.ts')
  const { installFakeBridge } = await import('./test-support/fakeBridge.ts')
  return { startApp, localDevelopmentMode, installFakeBridge }
}

compileAhead(() => Promise.all([import('./startApp.ts'), import('./localMode.ts'), import('./test-support/fakeBridge.ts')]))

let app: App | undefined
afterEach(() => {
  app?.unmount()
  document.body.innerHTML = ''
})

describe('startApp', () => {
  it('subscribes to the download events, detects local mode, then mounts on the sign-in view', async () => {
    const { startApp, localDevelopmentMode, installFakeBridge } = await freshPage()
    const fake = installFakeBridge({
      commands: {
        'plugin:event|listen': () => 1,
        api_url: () => 'https://127.0.0.1:47443',
        fetch_update: () => null,
        'plugin:app|version': () => '0.2.0',
      },
    })
    document.body.innerHTML = '<div id="app"></div>'
    ;({ app } = await startApp('#app', createMemoryHistory()))
    await flushPromises()
    expect(fake.callsOf('plugin:event|listen').map((c) => c.args.event)).toEqual([
      'DOWNLOAD_HOP_STATUS',
      'DOWNLOAD_JOB_FILE_PROGRESS',
      'DOWNLOAD_JOB_FILE_FINISHED',
      'DOWNLOAD_JOB_FINISHED',
    ])
    expect(fake.calls.findIndex((c) => c.cmd === 'api_url')).toBeGreaterThan(3)
    expect(localDevelopmentMode.value).toBe(true)
    expect(document.querySelector('h1')?.textContent).toBe('Sign in to your account')
    expect(document.querySelector('[data-vue-overlay-name="Tauri"]')).not.toBeNull()
    expect(app.component('VueAwesomePaginate')).toBeDefined()
  })

  it('mounts although every bridge call fails', async () => {
    const { startApp, localDevelopmentMode, installFakeBridge } = await freshPage()
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {})
    installFakeBridge({ commands: {} })
    localDevelopmentMode.value = true
    document.body.innerHTML = '<div id="app"></div>'
    ;({ app } = await startApp('#app', createMemoryHistory()))
    await flushPromises()
    const lines = spy.mock.calls.map((call) => call[0])
    expect(lines).toContain('Failed to listen for download progress.')
    expect(lines).toContain('Failed to initialize the download folder environment.')
    expect(localDevelopmentMode.value).toBe(true)
    expect(document.querySelector('#tauri-signin-pin')).not.toBeNull()
  })
})
