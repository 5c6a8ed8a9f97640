import { describe, expect, it } from 'vitest'
import { baseNameOf, extensionOf, folderOf, renamedName, shownFileName } from './fileNames.ts'

describe('the extension rule', () => {
  it.each([
    ['clip.mp4', 'clip', 'mp4'],
    ['archive.tar.gz', 'archive.tar', 'gz'],
    ['.hidden', '.hidden', ''],
    ['trailing.', 'trailing.', ''],
    ['no extension', 'no extension', ''],
    ['a.b', 'a', 'b'],
    ['..', '..', ''],
    ['', '', ''],
  ])('%j reads as base %j and extension %j', (name, base, extension) => {
    expect(extensionOf(name)).toBe(extension)
    expect(baseNameOf(name)).toBe(base)
    // Saving the untouched base gives the name back.
    expect(renamedName(base, extension)).toBe(name)
  })

  it('keeps the original extension on a new base', () => {
    expect(renamedName('Holiday 2024', 'MKV')).toBe('Holiday 2024.MKV')
  })
})

describe('shown name and folder', () => {
  it.each([
    [{ display_filename: 'Mine.mp4', path: 'A/B/orig.mp4', filename: 'orig.mp4' }, 'Mine.mp4', 'A/B'],
    [{ display_filename: null, path: 'A/B/orig.mp4', filename: 'x.mp4' }, 'orig.mp4', 'A/B'],
    [{ display_filename: '', path: 'top.mp4', filename: 'top.mp4' }, 'top.mp4', ''],
    [{ display_filename: null, path: '', filename: 'only.bin' }, 'only.bin', ''],
  ])('%j shows %j in folder %j', (file, name, folder) => {
    expect(shownFileName(file)).toBe(name)
    expect(folderOf(file.path)).toBe(folder)
  })
})
