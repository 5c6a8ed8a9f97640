import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import Tauri from './Tauri.vue'
import type { Router } from 'vue-router'
import { deferred, FakeChannel, flushMicrotasks, installFakeBridge } from './test-support/fakeBridge.ts'
import type { CommandHandler, FakeBridge } from './test-support/fakeBridge.ts'
import { mountWithApp } from './test-support/mountApp.ts'
import type { MountedApp } from './test-support/mountApp.ts'
import { trackDownloadWork } from './downloads/downloadQueue.ts'
import type { AppUpdateDownloadEvent, AppUpdateMetadata } from './types/records.ts'

const SIX_HOURS = 360 * 60 * 1000
const OFFER: AppUpdateMetadata = { version: '0.2.1', currentVersion: '0.2.0', notes: 'Faster HOP.\nFixes.' }

let fake: FakeBridge
let mounted: MountedApp['wrapper'] | null = null
let router: Router

// The mounted shell.
function shell(): MountedApp['wrapper'] {
  if (mounted === null) throw new Error('no shell is mounted')
  return mounted
}

// Holds the download queue busy until the returned function is called.
function startDownload(): () => Promise<void> {
  const done = deferred<void>()
  trackDownloadWork(() => done.promise)
  return async () => {
    done.resolve()
    await flushMicrotasks()
  }
}

interface ShellOptions {
  path?: string
  /** The answers of `fetch_update` in turn; the last one repeats. An error fails the check. */
  offers?: Array<AppUpdateMetadata | null | Error>
  version?: string
  install?: CommandHandler
  platform?: string
}

async function mountShell({ path = '/jobs', offers = [OFFER], version = '0.2.0', install, platform }: ShellOptions = {}) {
  const answers = [...offers]
  fake = installFakeBridge({
    platform,
    commands: {
      fetch_update: () => {
        const next = answers.length > 1 ? answers.shift() : answers[0]
        if (next instanceof Error) throw next
        return next ?? null
      },
      'plugin:app|version': () => version,
      install_update: install ?? (() => null),
      restart_update: () => null,
    },
  })
  ;({ wrapper: mounted, router } = await mountWithApp(Tauri, { path, attachTo: document.body }))
  await flushMicrotasks()
}

const banner = () => shell().find('section[aria-label="Desktop update"]')
function button(text: string) {
  const found = shell().findAll('button').find((b) => b.text() === text)
  if (found === undefined) throw new Error('no button "' + text + '"')
  return found
}
function isDisabled(text: string): boolean {
  const element = button(text).element
  return element instanceof HTMLButtonElement && element.disabled
}
const releaseNotes = () => shell().findAll('section').find((s) => s.text().startsWith('What’s new in'))

beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: 't' }))
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
})
afterEach(async () => {
  mounted?.unmount()
  mounted = null
  vi.useRealTimers()
})

describe('update banner', () => {
  it('offers an update with the versions and the notes', async () => {
    await mountShell()
    expect(banner().text()).toContain('Version 0.2.1 available')
    expect(banner().text()).toContain('Current version 0.2.0')
    expect(banner().find('.whitespace-pre-line').text()).toBe('Faster HOP.\nFixes.')
    expect(button('Update now')).toBeTruthy()
    expect(button('Remind me later').classes()).toContain('btn-secondary')
  })

  it('shows on the sign-in route while tabs, notes and settings row are hidden', async () => {
    await mountShell({ path: '/' })
    expect(banner().exists()).toBe(true)
    expect(shell().find('[role=tablist]').exists()).toBe(false)
    expect(shell().find('[data-settings-row]').exists()).toBe(false)
    expect(releaseNotes()).toBeUndefined()
  })

  it('checks again after six hours when nothing is offered', async () => {
    await mountShell({ offers: [null] })
    expect(banner().exists()).toBe(false)
    expect(fake.callsOf('fetch_update')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(SIX_HOURS - 1)
    expect(fake.callsOf('fetch_update')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(fake.callsOf('fetch_update')).toHaveLength(2)
  })

  it('waits while downloads run and installs when the last one ends', async () => {
    await mountShell()
    const finishFirst = startDownload()
    const finishSecond = startDownload()
    await flushMicrotasks()
    await button('Update after downloads finish').trigger('click')
    expect(banner().text()).toContain('The update will start when downloads finish.')
    expect(button('Remind me later')).toBeTruthy()
    await finishFirst()
    expect(fake.callsOf('install_update')).toHaveLength(0)
    await finishSecond()
    expect(fake.callsOf('install_update')).toHaveLength(1)
    await flushMicrotasks()
    expect(banner().text()).toContain('Version 0.2.1 installed')
    expect(banner().text()).toContain('Restart to use the new version.')
  })

  it.each([
    ['the same version keeps waiting', [OFFER, OFFER], 'The update will start when downloads finish.'],
    ['another version must be accepted again', [OFFER, { ...OFFER, version: '0.2.2' }], 'Version 0.2.2 available'],
  ])('a check while waiting: %s', async (_, offers, text) => {
    await mountShell({ offers })
    const finish = startDownload()
    await flushMicrotasks()
    await button('Update after downloads finish').trigger('click')
    await vi.advanceTimersByTimeAsync(SIX_HOURS)
    await flushMicrotasks()
    expect(fake.callsOf('fetch_update')).toHaveLength(2)
    expect(banner().text()).toContain(text)
    await finish()
    expect(fake.callsOf('install_update')).toHaveLength(text.startsWith('The update') ? 1 : 0)
  })

  it('shows the progress bar from the first positive percentage and makes the rest inert', async () => {
    const installed = deferred()
    await mountShell({ install: () => installed.promise })
    await button('Update now').trigger('click')
    await flushMicrotasks()
    expect(banner().text()).toContain('Installing update…')
    expect(banner().findAll('button')).toHaveLength(0)
    expect(shell().get('[data-shell-block]').attributes('inert')).toBeDefined()
    const channel = fake.channels.at(-1)
    if (!(channel instanceof FakeChannel)) throw new Error('no channel was created')
    expect(fake.callsOf('install_update')[0]?.args.onEvent).toBe(channel)
    const fire = (index: number, message: AppUpdateDownloadEvent) => channel.send(index, message)
    fire(0, { event: 'Started', data: { filesize: 100 } })
    fire(1, { event: 'Progress', data: { percentage: 0, transferred: 0 } })
    await flushMicrotasks()
    expect(shell().find('[role=progressbar]').exists()).toBe(false)
    fire(3, { event: 'Progress', data: { percentage: 55, transferred: 55 } })
    await flushMicrotasks()
    expect(shell().find('[role=progressbar]').exists()).toBe(false)
    fire(2, { event: 'Progress', data: { percentage: 30, transferred: 30 } })
    await flushMicrotasks()
    expect(shell().get('[role=progressbar]').attributes('aria-valuenow')).toBe('55')
    installed.resolve(null)
    await flushMicrotasks()
    expect(shell().get('[data-shell-block]').attributes('inert')).toBeUndefined()
  })

  it('keeps Restart disabled while a download runs', async () => {
    await mountShell()
    await button('Update now').trigger('click')
    await flushMicrotasks()
    const finish = startDownload()
    await flushMicrotasks()
    expect(banner().text()).toContain('Restart when downloads finish.')
    expect(isDisabled('Restart')).toBe(true)
    await finish()
    expect(isDisabled('Restart')).toBe(false)
    await button('Restart').trigger('click')
    expect(fake.callsOf('restart_update')).toHaveLength(1)
  })

  it('tells the user to quit and reopen when the restart is refused', async () => {
    await mountShell()
    fake.commands.restart_update = () => Promise.reject('restart is available only after a successful installation')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await button('Update now').trigger('click')
    await flushMicrotasks()
    await button('Restart').trigger('click')
    await flushMicrotasks()
    expect(banner().text()).toContain('Quit and reopen the app to finish updating.')
  })

  it.each([
    ['a failed check', { offers: [new Error('offline')] }, false],
    ['a failed installation', { install: () => Promise.reject('downloads or an update are in progress') }, true],
  ])('shows the error banner after %s and checks again on request', async (_, options, accept) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountShell(options)
    if (accept) {
      await button('Update now').trigger('click')
      await flushMicrotasks()
    }
    expect(banner().get('[role=alert]').text()).toBe('The update couldn’t be completed. Your downloads can continue.')
    fake.commands.fetch_update = () => OFFER
    await button('Check again').trigger('click')
    await flushMicrotasks()
    expect(banner().text()).toContain('Version 0.2.1 available')
  })

  it('runs no check on the website or on a phone', async () => {
    for (const platform of ['ios', 'android']) {
      await mountShell({ platform })
      expect(fake.callsOf('fetch_update')).toHaveLength(0)
      shell().unmount()
    }
    mounted = null
  })

  it('stops checking once unmounted', async () => {
    await mountShell({ offers: [null] })
    shell().unmount()
    mounted = null
    await vi.advanceTimersByTimeAsync(SIX_HOURS * 2)
    expect(fake.callsOf('fetch_update')).toHaveLength(1)
  })
})

describe('release notes', () => {
  it('show for the running version, hide while an offer shows and come back after "Remind me later"', async () => {
    await mountShell()
    expect(releaseNotes()).toBeUndefined()
    await button('Remind me later').trigger('click')
    expect(banner().exists()).toBe(false)
    expect(releaseNotes()?.text()).toContain('What’s new in 0.2.0')
    expect(releaseNotes()?.text()).toContain('If HOP is enabled for your account')
  })

  it('stay hidden once dismissed until the version changes', async () => {
    await mountShell({ offers: [null] })
    await button('Got it').trigger('click')
    expect(releaseNotes()).toBeUndefined()
    expect(localStorage.getItem('tauri_dismissed_release')).toBe('0.2.0')
    shell().unmount()
    await mountShell({ offers: [null] })
    expect(releaseNotes()).toBeUndefined()
  })

  it('show nothing for a version without a section', async () => {
    await mountShell({ offers: [null], version: '0.1.9' })
    expect(releaseNotes()).toBeUndefined()
  })
})

describe('section tabs', () => {
  const tabs = () => shell().findAll('[role=tab]')
  function tab(index: number) {
    const found = tabs()[index]
    if (found === undefined) throw new Error('no tab ' + index)
    return found
  }

  it('mark the current section, also on a later page', async () => {
    await mountShell({ path: '/jobs/3', offers: [null] })
    expect(shell().get('nav').attributes('aria-label')).toBe('App navigation')
    expect(shell().get('[role=tablist]').attributes('aria-label')).toBe('Sections')
    expect(tabs().map((t) => [t.text(), t.attributes('aria-selected'), t.attributes('tabindex')])).toEqual([
      ['Dashboard', 'true', '0'],
      ['AI Upscales', 'false', '-1'],
    ])
    await tab(0).trigger('click')
    await flushMicrotasks()
    expect(router.currentRoute.value.fullPath).toBe('/jobs/3')
  })

  it.each([
    ['ArrowRight', '/upscales', 1],
    ['ArrowDown', '/upscales', 1],
    ['ArrowLeft', '/upscales', 1],
    ['End', '/upscales', 1],
    ['Home', '/jobs', 0],
  ])('%s moves to %s and focuses its tab', async (key, path, index) => {
    vi.useRealTimers()
    await mountShell({ offers: [null] })
    await tab(0).trigger('keydown', { key })
    // The upscales view loads on first use.
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe(path))
    await vi.waitFor(() => expect(document.activeElement).toBe(tab(index).element))
  })
})
