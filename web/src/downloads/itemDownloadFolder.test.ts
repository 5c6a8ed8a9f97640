import { describe, expect, it } from 'vitest'
import { itemDownloadFolder } from './itemDownloadFolder.ts'
import type { FolderItem } from './itemDownloadFolder.ts'

const siterip = (title: string, files_count = 1): FolderItem => ({ id: 42, title, job_type: 'siterip', files_count })

describe('itemDownloadFolder', () => {
  it.each([
    ['con', 'windows', 'D:\\Media/Download 42'],
    ['con', 'linux', 'D:\\Media/con'],
    ['LPT1.txt', 'windows', 'D:\\Media/Download 42'],
    ['console', 'windows', 'D:\\Media/console'],
    ['..', 'linux', 'D:\\Media/Download 42'],
    ['.', 'linux', 'D:\\Media/Download 42'],
    ['a/b', 'linux', 'D:\\Media/Download 42'],
    ['a\\b', 'linux', 'D:\\Media/Download 42'],
    ['a\0b', 'linux', 'D:\\Media/Download 42'],
    ['', 'linux', 'D:\\Media/Download 42'],
    ['What?', 'windows', 'D:\\Media/Download 42'],
    ['What?', 'linux', 'D:\\Media/What?'],
    ['Trailing.', 'windows', 'D:\\Media/Download 42'],
    ['Trailing ', 'windows', 'D:\\Media/Download 42'],
    ['My show', 'windows', 'D:\\Media/My show'],
  ])('a one-file siterip titled %j on %s goes to %s', (title, platform, folder) => {
    expect(itemDownloadFolder(siterip(title), 'D:\\Media\\', platform)).toBe(folder)
  })

  it('puts items whose files carry their own paths straight into the download folder', () => {
    expect(itemDownloadFolder(siterip('con', 2), '/dl', 'windows')).toBe('/dl')
    expect(itemDownloadFolder({ id: 1, title: 'x', job_type: 'other', files_count: 1 }, '/dl', 'linux')).toBe('/dl')
  })

  it.each(['upload', 'seedbox', 'movie'])('gives a %s its own folder whatever its file count', (job_type) => {
    expect(itemDownloadFolder({ id: 5, title: 'Film', job_type, files_count: 9 }, '/dl', 'linux')).toBe('/dl/Film')
  })
})
