// What changed in each desktop release, shown once per version after an update.
import type { StoredRecords } from '../types/records.ts'

export const RELEASE_NOTES = `# Desktop releases

## 0.2.0

If HOP is enabled for your account, you can now use it to download entire items or individual files from the Dashboard. In the new AI Upscales tab, open Owned files to download your upscales directly or via HOP.
`

export const DISMISSED_RELEASE_KEY: keyof StoredRecords = 'tauri_dismissed_release'

const SECTION_LINE = /^## (\d+\.\d+\.\d+)[ \t]*$/m

// The notes of one version, trimmed; empty when the text has no section for it.
export function releaseNotesFor(version: string, text: string = RELEASE_NOTES): string {
  const parts = text.split(new RegExp(SECTION_LINE.source, 'gm'))
  for (let i = 1; i + 1 < parts.length; i += 2) {
    if (parts[i] === version) return (parts[i + 1] ?? '').trim()
  }
  return ''
}

export function readDismissedRelease(): string | null {
  try {
    return window.localStorage.getItem(DISMISSED_RELEASE_KEY)
  } catch {
    return null
  }
}

export function storeDismissedRelease(version: string): void {
  try {
    window.localStorage.setItem(DISMISSED_RELEASE_KEY, version)
  } catch {
    // Not remembering the dismissal only shows the notes once more.
  }
}
