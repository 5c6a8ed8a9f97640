import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import {
  DEVELOPMENT_DOWNLOAD_FOLDER,
  chooseDownloadFolder,
  downloadFolder,
  onDownloadFolderChange,
  storeDownloadFolder,
} from './downloadFolder.ts'
import { localDevelopmentMode } from '../localMode.ts'
import { installFakeBridge } from '../test-support/fakeBridge.ts'

describe('download folder', () => {
  let seen: Array<string | null>
  let stop: () => void
  beforeEach(() => {
    localStorage.clear()
    localDevelopmentMode.value = false
    seen = []
    stop = onDownloadFolderChange((folder) => seen.push(folder))
  })
  afterEach(() => stop())

  it('stores the folder trimmed and announces it', () => {
    storeDownloadFolder('  D:\\Media  ')
    expect(localStorage.getItem('tauri_download_directory')).toBe('D:\\Media')
    expect(downloadFolder()).toBe('D:\\Media')
    expect(seen).toEqual(['D:\\Media'])
  })

  it('removes the key for a blank folder and announces the effective folder', () => {
    localStorage.setItem('tauri_download_directory', '/home/a')
    storeDownloadFolder('   ')
    expect(localStorage.getItem('tauri_download_directory')).toBeNull()
    expect(seen).toEqual([null])
  })

  it('uses its own key and the development default in local mode', () => {
    localStorage.setItem('tauri_download_directory', '/home/a')
    localDevelopmentMode.value = true
    expect(downloadFolder()).toBe(DEVELOPMENT_DOWNLOAD_FOLDER)
    storeDownloadFolder('/home/dev')
    expect(localStorage.getItem('tauri_download_directory_localhost')).toBe('/home/dev')
    storeDownloadFolder(null)
    expect(seen).toEqual(['/home/dev', DEVELOPMENT_DOWNLOAD_FOLDER])
    expect(localStorage.getItem('tauri_download_directory')).toBe('/home/a')
  })

  it.each([
    ['/home/a/Videos', '/home/a/Videos', ['/home/a/Videos']],
    [null, null, []],
  ])('the dialog answering %s chooses %s', async (answer, chosen, events) => {
    const fake = installFakeBridge({ commands: { 'plugin:dialog|open': () => answer } })
    await expect(chooseDownloadFolder()).resolves.toBe(chosen)
    expect(fake.callsOf('plugin:dialog|open')[0]?.args).toEqual({ options: { directory: true } })
    expect(seen).toEqual(events)
  })
})
