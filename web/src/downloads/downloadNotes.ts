// Interruption notes and chosen routes of the file download controls, shared by every control
// of the page and keyed by download key, so a note outlives the control that showed it and
// reappears on any control of the same key.
import { reactive } from 'vue'

export type FileRoute = 'direct' | 'hop'

export interface InterruptionNote {
  route: FileRoute
  action: 'download' | 'stop'
  message: string
}

export const interruptionNotes: Record<string, InterruptionNote> = reactive({})
export const chosenRoutes: Record<string, FileRoute> = reactive({})

let localCounter = 0

/** A key for a version that has no download key, unique on the page. */
export function nextLocalKey(): string {
  localCounter += 1
  return 'local-' + String(localCounter)
}

export function clearNote(key: string): void {
  delete interruptionNotes[key]
}

export function setNote(key: string, note: InterruptionNote): void {
  interruptionNotes[key] = note
}
