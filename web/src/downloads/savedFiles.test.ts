import { beforeEach, describe, expect, it, vi } from 'vitest'
import { joinDownloadPath, markFileSaved, savedFilesOf, savedFilesSummary, syncSavedFiles } from './savedFiles.ts'
import { installFakeBridge } from '../test-support/fakeBridge.ts'
import type { CommandArgs } from '../native/bridge.ts'

const show = { id: 1, path: 'Show', filename: 'a.mkv', size: 100 }
const extra = { id: 2, path: '', filename: 'b.mkv', size: 50 }

describe('joinDownloadPath', () => {
  it.each([
    [['D:\\Media\\', '/Show/', 'a.mkv'], 'D:\\Media/Show/a.mkv'],
    [['D:\\Media\\'], 'D:\\Media\\'],
    [['/home/a/', '', 'b.mkv'], '/home/a/b.mkv'],
    [['/home/a', '//', 'b.mkv'], '/home/a/b.mkv'],
    [['/', 'Show', 'a.mkv'], '/Show/a.mkv'],
    [[], ''],
  ])('%j → %s', (parts, joined) => {
    expect(joinDownloadPath(...parts)).toBe(joined)
  })
})

describe('saved files', () => {
  beforeEach(() => localStorage.clear())

  function diskWith(files: Record<string, number>) {
    return installFakeBridge({
      commands: {
        download_file_status: (args: CommandArgs) => {
          const path = String(args.path)
          if (path === '/dl/broken') throw new Error('Unable to inspect download file')
          return Object.hasOwn(files, path) ? { exists: true, size: files[path] } : { exists: false, size: 0 }
        },
      },
    })
  }

  it('records a finished file and sums the saved part', () => {
    markFileSaved('/dl', 7, show)
    expect(savedFilesSummary('/dl', 7, [show, extra], 150)).toEqual({
      completedBytes: 100,
      totalBytes: 150,
      completedFilesCount: 1,
      totalFilesCount: 2,
      percent: (100 / 150) * 100,
    })
    expect(savedFilesSummary('/other', 7, [show], 0).percent).toBe(0)
  })

  it('keeps only the files found on disk with their full size', async () => {
    markFileSaved('/dl', 7, show)
    markFileSaved('/dl', 7, extra)
    const fake = diskWith({ '/dl/Show/a.mkv': 99, '/dl/b.mkv': 50 })
    const entries = await syncSavedFiles('/dl', 7, [show, extra])
    expect(fake.callsOf('download_file_status').map((call) => call.args.path)).toEqual(['/dl/Show/a.mkv', '/dl/b.mkv'])
    expect(entries.map((entry) => entry.id)).toEqual(['2'])
    expect(Object.keys(savedFilesOf('/dl', 7))).toEqual(['2'])
  })

  it('counts a file whose status fails as not saved', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    markFileSaved('/dl', 7, { ...show, path: '', filename: 'broken' })
    diskWith({})
    await expect(syncSavedFiles('/dl', 7, [{ ...show, path: '', filename: 'broken' }])).resolves.toEqual([])
    expect(savedFilesOf('/dl', 7)).toEqual({})
  })

  it('reads unparsable storage as empty', () => {
    localStorage.setItem('tauri_download_completed_files_v1', '{not json')
    expect(savedFilesOf('/dl', 7)).toEqual({})
    markFileSaved('/dl', 7, show)
    expect(Object.keys(savedFilesOf('/dl', 7))).toEqual(['1'])
  })

  it('writes the record only when an item\'s entries change, and keeps no entry for an item with none', async () => {
    diskWith({ '/dl/Show/a.mkv': 100 })
    const writes = vi.spyOn(localStorage, 'setItem')
    await syncSavedFiles('/dl', 8, [extra])
    expect(writes).not.toHaveBeenCalled()
    expect(localStorage.getItem('tauri_download_completed_files_v1')).toBeNull()

    await syncSavedFiles('/dl', 7, [show, extra])
    expect(writes).toHaveBeenCalledTimes(1)
    const stored = localStorage.getItem('tauri_download_completed_files_v1')
    await syncSavedFiles('/dl', 7, [show, extra])
    expect(writes).toHaveBeenCalledTimes(1)
    expect(localStorage.getItem('tauri_download_completed_files_v1')).toBe(stored)

    diskWith({})
    await syncSavedFiles('/dl', 7, [show, extra])
    expect(JSON.parse(localStorage.getItem('tauri_download_completed_files_v1') ?? '')).toEqual({})
  })

  it('sees what another window stored, and checks running side by side keep each other\'s entries', async () => {
    diskWith({ '/dl/Show/a.mkv': 100, '/dl/b.mkv': 50 })
    markFileSaved('/dl', 7, show)
    localStorage.setItem('tauri_download_completed_files_v1', JSON.stringify({ '/dl::9': { '2': { id: '2', path: '', filename: 'b.mkv', size: 50, completedAt: 't' } } }))
    expect(Object.keys(savedFilesOf('/dl', 9))).toEqual(['2'])
    expect(savedFilesOf('/dl', 7)).toEqual({})

    await Promise.all([syncSavedFiles('/dl', 7, [show]), syncSavedFiles('/dl', 8, [extra])])
    expect(Object.keys(savedFilesOf('/dl', 7))).toEqual(['1'])
    expect(Object.keys(savedFilesOf('/dl', 8))).toEqual(['2'])
    expect(savedFilesOf('/dl', 9)['2']?.completedAt).toBe('t')
  })
})
