import { describe, expect, it } from 'vitest'
import { RELEASE_NOTES, releaseNotesFor } from './releaseNotes.ts'

describe('releaseNotesFor', () => {
  it('takes the trimmed section of the version', () => {
    expect(releaseNotesFor('0.2.0')).toMatch(/^If HOP is enabled for your account.*directly or via HOP\.$/s)
    expect(RELEASE_NOTES.startsWith('# Desktop releases\n')).toBe(true)
  })

  it.each([
    ['a version without a section', '0.3.0', RELEASE_NOTES, ''],
    ['a heading with trailing blanks', '1.2.3', '# R\n## 1.2.3 \t\nfixed\n## 1.2.2\nolder\n', 'fixed'],
    ['an empty section', '1.0.0', '## 1.0.0\n   \n## 0.9.0\nold', ''],
    ['a heading that is not a version line', '1.0', '## 1.0\nnot a section', ''],
    ['a version only inside the text', '2.0.0', '## 1.0.0\nsee 2.0.0\n', ''],
  ])('%s', (_, version, text, expected) => {
    expect(releaseNotesFor(version, text)).toBe(expected)
  })
})
