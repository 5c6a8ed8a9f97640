import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import type { ComponentPublicInstance } from 'vue'
import { compileAhead } from '../test-support/compileAhead.ts'
import { makeToken } from '../test-support/fakeBridge.ts'
import type { CommandHandler, FakeBridge } from '../test-support/fakeBridge.ts'
import type { AppAutostartState, DownloadFileProgress, HopStatus, QueueEntry } from '../types/records.ts'

type Wrapper = VueWrapper<ComponentPublicInstance>

// Every test gets its own queue, bridge and folder modules, as a fresh page would.
async function freshModules() {
  vi.resetModules()
  const [row, queue, fakeBridge, folder, mountApp] = await Promise.all([
    import('./AppSettingsRow.vue'),
    import('../downloads/downloadQueue.ts'),
    import('../test-support/fakeBridge.ts'),
    import('../downloads/downloadFolder.ts'),
    import('../test-support/mountApp.ts'),
  ])
  return { AppSettingsRow: row.default, queue, fakeBridge, folder, mountWithApp: mountApp.mountWithApp }
}

type Modules = Awaited<ReturnType<typeof freshModules>>

compileAhead(() => Promise.all([freshModules(), import('../Tauri.vue')]))

let modules: Modules
let fake: FakeBridge
let wrapper: Wrapper | null = null

interface RowOptions {
  autostart?: CommandHandler
  autostartSet?: CommandHandler
  platform?: string
  dialog?: CommandHandler
  commands?: Record<string, CommandHandler>
}

const OFF: AppAutostartState = { on: false, refusal: null }

async function mountRow({ autostart = () => OFF, autostartSet, platform, dialog, commands = {} }: RowOptions = {}): Promise<Wrapper> {
  modules = await freshModules()
  fake = modules.fakeBridge.installFakeBridge({
    platform,
    commands: {
      'plugin:event|listen': () => null,
      'plugin:event|unlisten': () => null,
      app_autostart_read: autostart,
      app_autostart_set: autostartSet ?? ((args) => ({ on: args.on === true, refusal: null })),
      'plugin:dialog|open': dialog ?? (() => null),
      ...commands,
    },
  })
  ;({ wrapper } = await modules.mountWithApp(modules.AppSettingsRow, { path: '/jobs' }))
  await modules.fakeBridge.flushMicrotasks()
  return row()
}

function row(): Wrapper {
  if (wrapper === null) throw new Error('no row is mounted')
  return wrapper
}

const flush = () => modules.fakeBridge.flushMicrotasks()
const folderPart = () => row().find('[data-setting="download-folder"]')
const loginPart = () => row().find('[data-setting="start-at-login"]')
const switchButton = () => row().find('[role="switch"]')
const downloads = () => row().find('section[aria-label="Downloads"]')
const toggle = () => downloads().findAll('button').at(-1)!
const hopLines = () => row().find('[aria-label="HOP downloads"]')
const isDisabled = (element: Element) => element instanceof HTMLButtonElement && element.disabled
const chips = () => folderPart().findAll('ol[aria-label="Download folder"] li').map((li) => li.text())

beforeEach(() => {
  localStorage.clear()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.restoreAllMocks()
})

describe('download folder', () => {
  it('asks for a folder while none is set', async () => {
    await mountRow()
    expect(folderPart().text()).toContain('Downloads go to')
    expect(folderPart().text()).toContain('No folder yet. The app asks on the first download.')
    expect(folderPart().find('button').text()).toBe('Choose folder')
  })

  it('shows a long folder as "…" and its last three pieces, the full path on hover', async () => {
    localStorage.setItem('tauri_download_directory', 'C:\\Users\\ana\\Videos\\Kelvoran')
    await mountRow()
    expect(chips()).toEqual(['…', 'ana', 'Videos', 'Kelvoran'])
    expect(folderPart().find('ol').attributes('title')).toBe('C:\\Users\\ana\\Videos\\Kelvoran')
    expect(folderPart().find('[data-last]').text()).toBe('Kelvoran')
    expect(folderPart().find('button').text()).toBe('Change folder')
  })

  it('follows a folder chosen elsewhere, and stops following once unmounted', async () => {
    await mountRow()
    modules.folder.storeDownloadFolder('/home/ana/Downloads')
    await flush()
    expect(chips()).toEqual(['home', 'ana', 'Downloads'])
    modules.folder.storeDownloadFolder('   ')
    await flush()
    expect(folderPart().text()).toContain('No folder yet.')
    const removeListener = vi.spyOn(window, 'removeEventListener')
    row().unmount()
    wrapper = null
    expect(removeListener).toHaveBeenCalledWith('tauri-download-directory-change', expect.any(Function))
  })

  it.each([
    ['a chosen folder', '/srv/media', ['srv', 'media'], '/srv/media'],
    ['a cancelled dialog', null, null, null],
  ])('Choose with %s', async (_name, answer, trail, stored) => {
    await mountRow({ dialog: () => answer })
    await folderPart().find('button').trigger('click')
    await flush()
    expect(fake.callsOf('plugin:dialog|open').map((call) => call.args)).toEqual([{ options: { directory: true } }])
    expect(localStorage.getItem('tauri_download_directory')).toBe(stored)
    if (trail === null) expect(folderPart().text()).toContain('No folder yet.')
    else expect(chips()).toEqual(trail)
  })
})

describe('start with the computer', () => {
  it.each<[string, CommandHandler, { checked: string | null; disabled: boolean; hint: string; tone: string; error: boolean }]>([
    ['off', () => OFF, { checked: 'false', disabled: false, hint: 'Start in the background when you sign in.', tone: 'off', error: false }],
    ['on', () => ({ on: true, refusal: null }), { checked: 'true', disabled: false, hint: 'Start in the background when you sign in.', tone: 'on', error: false }],
    ['refused while off', () => ({ on: false, refusal: 'Blocked by policy.' }), { checked: 'false', disabled: true, hint: 'Blocked by policy.', tone: 'refused', error: false }],
    ['refused while on', () => ({ on: true, refusal: 'Blocked by policy.' }), { checked: 'true', disabled: false, hint: 'Blocked by policy.', tone: 'on', error: false }],
    ['unreadable', () => { throw new Error('denied') }, { checked: null, disabled: false, hint: 'Could not access the startup setting.', tone: 'error', error: true }],
  ])('%s', async (_name, autostart, expected) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await mountRow({ autostart })
    expect(fake.callsOf('app_autostart_read')).toHaveLength(1)
    expect(loginPart().text()).toContain('Start with the computer')
    expect(loginPart().attributes('data-tone')).toBe(expected.tone)
    const hint = loginPart().find('p')
    expect(hint.text()).toBe(expected.hint)
    expect(hint.classes().includes('text-red-700')).toBe(expected.error)
    if (expected.checked === null) {
      expect(switchButton().exists()).toBe(false)
    } else {
      expect(switchButton().attributes('aria-checked')).toBe(expected.checked)
      expect(isDisabled(switchButton().element)).toBe(expected.disabled)
    }
  })

  it('sends one change at a time and shows the answer', async () => {
    let release: (state: AppAutostartState) => void = () => {}
    await mountRow({
      autostartSet: () =>
        new Promise<AppAutostartState>((resolve) => {
          release = resolve
        }),
    })
    await switchButton().trigger('click')
    await flush()
    expect(isDisabled(switchButton().element)).toBe(true)
    expect(switchButton().find('svg').exists()).toBe(true)
    // A second turn while the first runs is not sent.
    await switchButton().trigger('click')
    expect(fake.callsOf('app_autostart_set').map((call) => call.args)).toEqual([{ on: true }])
    // The switch stays where the last answer put it until the new one arrives.
    expect(switchButton().attributes('aria-checked')).toBe('false')
    release({ on: true, refusal: null })
    await flush()
    expect(switchButton().attributes('aria-checked')).toBe('true')
    expect(isDisabled(switchButton().element)).toBe(false)
    expect(switchButton().find('svg').exists()).toBe(false)
  })

  it('keeps the last state after a failed change, and the next change clears the error', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    let fail = true
    await mountRow({
      autostartSet: (args) => {
        if (fail) throw new Error('registry locked')
        return { on: args.on === true, refusal: null }
      },
    })
    await switchButton().trigger('click')
    await flush()
    expect(switchButton().attributes('aria-checked')).toBe('false')
    expect(loginPart().find('p').text()).toBe('Could not access the startup setting.')
    expect(loginPart().attributes('data-tone')).toBe('error')
    fail = false
    await switchButton().trigger('click')
    await flush()
    expect(switchButton().attributes('aria-checked')).toBe('true')
    expect(loginPart().find('p').text()).toBe('Start in the background when you sign in.')
  })

  it.each(['ios', 'android'])('is not read on %s', async (platform) => {
    await mountRow({ platform })
    expect(fake.callsOf('app_autostart_read')).toHaveLength(0)
    expect(loginPart().exists()).toBe(false)
  })
})

function fileProgress(jobId: number, fileId: number, transferred: number, size: number): DownloadFileProgress {
  return {
    download_id: jobId,
    job_file_id: fileId,
    filesize: size,
    percentage: (100 * transferred) / size,
    transferred,
    transfer_rate: 1.5,
  }
}

describe('downloads status', () => {
  it('shows nothing downloading and a disabled toggle while the queue is empty', async () => {
    await mountRow()
    expect(downloads().attributes('data-tone')).toBe('idle')
    expect(downloads().text()).toContain('Nothing downloading')
    expect(downloads().find('[data-speed]').text()).toBe('↓0 B/s')
    expect(toggle().text()).toBe('No items')
    expect(isDisabled(toggle().element)).toBe(true)
    expect(toggle().attributes('aria-expanded')).toBe('false')
    expect(downloads().find('[role="progressbar"]').exists()).toBe(false)
  })

  it('follows a download from preparing through waiting to active', async () => {
    await mountRow()
    const { queue } = modules
    const run = queue.beginDownloadRun('5', 'Holiday')
    await flush()
    expect(downloads().attributes('data-tone')).toBe('preparing')
    expect(downloads().text()).toContain('Preparing download…')
    expect(toggle().text()).toBe('1 item')

    queue.setDownloadFiles(
      '5',
      [
        { id: 1, filename: 'a.mp4', size: 4096 },
        { id: 2, filename: 'b.mp4', size: 4096 },
      ],
      'Holiday',
    )
    await flush()
    expect(downloads().attributes('data-tone')).toBe('waiting')
    expect(downloads().text()).toContain('Waiting to start · 2 queued')
    expect(downloads().find('[role="progressbar"]').attributes('title')).toBe('0 B of 8 KB')

    fake.emit('DOWNLOAD_JOB_FILE_PROGRESS', fileProgress(5, 1, 2048, 4096))
    await flush()
    expect(downloads().attributes('data-tone')).toBe('active')
    expect(downloads().find('.status-dot--active').exists()).toBe(true)
    expect(downloads().text()).toContain('1 downloading · 1 queued')
    expect(downloads().find('[data-speed]').text()).toBe('↓1.5 MB/s')
    const meter = downloads().find('[role="progressbar"]')
    expect(meter.attributes('title')).toBe('2 KB of 8 KB')
    expect(meter.find('div').attributes('style')).toContain('width: 25%')

    if (run !== null) queue.finishDownloadRun('5', run)
    await flush()
    expect(downloads().attributes('data-tone')).toBe('idle')
  })

  it('opens the list of current downloads and closes it when the queue empties', async () => {
    await mountRow()
    const { queue } = modules
    const run = queue.beginDownloadRun('9', 'Concert')
    await flush()
    await toggle().trigger('click')
    const list = row().find('section[aria-label="Current downloads"]')
    expect(list.exists()).toBe(true)
    expect(list.attributes('id')).toMatch(/^app-settings-downloads-/)
    expect(toggle().attributes('aria-controls')).toBe(list.attributes('id'))
    expect(toggle().attributes('aria-expanded')).toBe('true')
    expect(list.text()).toContain('Concert')

    if (run !== null) queue.finishDownloadRun('9', run)
    await flush()
    expect(row().find('section[aria-label="Current downloads"]').exists()).toBe(false)
    expect(toggle().text()).toBe('No items')
    expect(toggle().attributes('aria-expanded')).toBe('false')
  })

  describe('with a download left from the last run', () => {
    const stalled = () => new Promise<never>(() => {})
    beforeEach(() => {
      const entry: QueueEntry = { jobId: '42', title: 'Left over', downloadRoot: '/d', queuedAt: '2025-01-01T00:00:00.000Z' }
      localStorage.setItem('tauri_download_queue_jobs_v1', JSON.stringify([entry]))
      localStorage.setItem('user', JSON.stringify({ accessToken: makeToken({ sub: 3 }) }))
    })

    it('reruns it once the download events are subscribed', async () => {
      await mountRow({ commands: { api_url: () => 'https://api.example.test', 'plugin:http|fetch': stalled } })
      const names = fake.calls.map((call) => call.cmd)
      expect(names.filter((name) => name === 'plugin:event|listen')).toHaveLength(4)
      expect(names.lastIndexOf('plugin:event|listen')).toBeLessThan(names.indexOf('plugin:http|fetch'))
      expect(downloads().text()).toContain('Preparing download…')
      expect(toggle().text()).toBe('1 item')
    })

    it('leaves it queued while the events cannot be subscribed', async () => {
      const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
      await mountRow({
        commands: {
          'plugin:event|listen': () => Promise.reject(new Error('denied')),
          api_url: () => 'https://api.example.test',
          'plugin:http|fetch': stalled,
        },
      })
      expect(fake.callsOf('plugin:http|fetch')).toHaveLength(0)
      expect(downloads().attributes('data-tone')).toBe('idle')
      expect(logged).toHaveBeenCalledWith('Failed to listen for download progress.', expect.any(Error))
    })
  })
})

describe('HOP lines', () => {
  it('shows a retry line per file in a HOP download', async () => {
    await mountRow()
    const { queue } = modules
    queue.beginDownloadRun('file-7-12', 'File 12')
    queue.setDownloadFiles('file-7-12', [{ id: 12, filename: 'a-very-long-name.mkv', size: 10 }], 'File 12')
    const record = queue.state.jobs['file-7-12']
    if (record === undefined) throw new Error('no record')
    record.viaHop = true
    const retry: HopStatus = {
      download_id: { job_id: 7, file_id: 12 },
      job_file_id: 12,
      state: { Retry: { attempt: 1, limit: 3, delay_secs: 1, reason: 'Connection interrupted' } },
    }
    fake.emit('DOWNLOAD_HOP_STATUS', retry)
    await flush()
    const line = hopLines().find('p')
    expect(line.find('[title]').attributes('title')).toBe('a-very-long-name.mkv')
    expect(line.text()).toContain('Connection interrupted · Retry 1 of 3 · 1s delay')
  })

  it('Dismiss clears the failure line', async () => {
    await mountRow()
    modules.queue.state.lastHopFailure = { jobId: '7', message: 'a.mkv · Chunk missing' }
    await flush()
    expect(hopLines().text()).toContain('a.mkv · Chunk missing')
    await hopLines().find('button').trigger('click')
    expect(modules.queue.state.lastHopFailure).toBeUndefined()
    expect(hopLines().text()).toBe('')
  })

  it('clears the failure when the row goes away', async () => {
    await mountRow()
    modules.queue.state.lastHopFailure = { jobId: '7', message: 'a.mkv · Chunk missing' }
    row().unmount()
    wrapper = null
    expect(modules.queue.state.lastHopFailure).toBeUndefined()
  })
})

describe('in the shell', () => {
  it('shows on both tabs, and leaving for sign-in removes it and its HOP failure', async () => {
    vi.resetModules()
    const [{ default: Tauri }, queue, fakeBridge, { mountWithApp }] = await Promise.all([
      import('../Tauri.vue'),
      import('../downloads/downloadQueue.ts'),
      import('../test-support/fakeBridge.ts'),
      import('../test-support/mountApp.ts'),
    ])
    localStorage.setItem('user', JSON.stringify({ accessToken: 't' }))
    fakeBridge.installFakeBridge({
      commands: {
        'plugin:event|listen': () => null,
        fetch_update: () => null,
        'plugin:app|version': () => '0.2.0',
        app_autostart_read: () => OFF,
      },
    })
    const mounted = await mountWithApp(Tauri, { path: '/jobs' })
    wrapper = mounted.wrapper
    await fakeBridge.flushMicrotasks()
    const settingsRow = () => mounted.wrapper.findComponent({ name: 'AppSettingsRow' })
    expect(settingsRow().exists()).toBe(true)
    const shown = settingsRow().vm.$.uid

    await mounted.router.push('/upscales')
    await fakeBridge.flushMicrotasks()
    expect(settingsRow().vm.$.uid).toBe(shown)

    queue.state.lastHopFailure = { jobId: '7', message: 'a.mkv · Chunk missing' }
    await mounted.router.push('/')
    await fakeBridge.flushMicrotasks()
    expect(settingsRow().exists()).toBe(false)
    expect(queue.state.lastHopFailure).toBeUndefined()
  })
})
