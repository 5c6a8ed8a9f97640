import { describe, expect, it } from 'vitest'
import { folderTrail } from './folderTrail.ts'

describe('folderTrail', () => {
  it.each([
    ['a drive and four folders', 'C:\\Users\\ana\\Videos\\Kelvoran', true, ['ana', 'Videos', 'Kelvoran']],
    ['the same path written with "/"', 'C:/Users/ana/Videos/Kelvoran', true, ['ana', 'Videos', 'Kelvoran']],
    ['three pieces', 'D:\\Media\\Downloads', false, ['D:', 'Media', 'Downloads']],
    ['a POSIX path of three pieces', '/home/ana/Downloads', false, ['home', 'ana', 'Downloads']],
    ['a long POSIX path', '/home/ana/media/shows/new', true, ['media', 'shows', 'new']],
    ['trailing and doubled separators', '/home//ana/Downloads/', false, ['home', 'ana', 'Downloads']],
    ['a Windows path with a trailing separator', 'E:\\Kelvoran\\', false, ['E:', 'Kelvoran']],
    ['a network share', '\\\\nas\\share\\films\\2024', true, ['share', 'films', '2024']],
    ['mixed separators', 'C:\\Users/ana\\Downloads', true, ['Users', 'ana', 'Downloads']],
    ['the root folder', '/', false, ['/']],
  ])('%s', (_name, folder, elided, pieces) => {
    expect(folderTrail(folder)).toEqual({ elided, pieces })
  })
})
