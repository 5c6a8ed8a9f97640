// The record of files known to be saved on this computer, per item folder and job, kept in
// local storage and reconciled with the disk through `download_file_status`.
import { invoke } from '../native/bridge.ts'
import { isDownloadFileStatus, isRecord, isSavedFileEntry } from '../types/guards.ts'
import type { SavedFileEntry, SavedFilesRecord } from '../types/records.ts'

export const SAVED_FILES_KEY = 'tauri_download_completed_files_v1'

/** A file of a links answer, as far as the record needs it. */
export interface SavedFileSource {
  id: number | bigint | string
  path: string
  filename: string
  size: number
}

export interface SavedFilesSummary {
  completedBytes: number
  totalBytes: number
  completedFilesCount: number
  totalFilesCount: number
  percent: number
}

const SEPARATORS_AT_END = /[/\\]+$/
const SEPARATORS_AT_ENDS = /^[/\\]+|[/\\]+$/g

/**
 * Joins a folder and the pieces below it with "/". Empty pieces are dropped and the separators
 * where pieces meet are trimmed; a folder alone comes back unchanged.
 */
export function joinDownloadPath(...parts: string[]): string {
  const given = parts.filter((part) => part !== '')
  const [first, ...rest] = given
  if (first === undefined) return ''
  if (rest.length === 0) return first
  // A root folder ("/") trims to "" but stays, so the joined path keeps its leading "/".
  const head = first.replace(SEPARATORS_AT_END, '')
  const tail = rest.map((part) => part.replace(SEPARATORS_AT_ENDS, '')).filter((part) => part !== '')
  return [head, ...tail].join('/')
}

function recordKey(folder: string, jobId: number | bigint | string): string {
  return folder + '::' + String(jobId)
}

// The parsed record with the stored text it came from: every card that comes into view reads
// the record, so it is parsed again only when the stored text changed (another window, or a
// write that failed and left the old text).
let parsedRecord: { text: string | null; record: Readonly<SavedFilesRecord> } | null = null

function storedText(): string | null {
  try {
    return localStorage.getItem(SAVED_FILES_KEY)
  } catch {
    return null
  }
}

function parseRecord(text: string | null): SavedFilesRecord {
  let parsed: unknown
  try {
    parsed = JSON.parse(text ?? '{}')
  } catch {
    return {}
  }
  if (!isRecord(parsed)) return {}
  const record: SavedFilesRecord = {}
  for (const [key, files] of Object.entries(parsed)) {
    if (!isRecord(files)) continue
    const entries: Record<string, SavedFileEntry> = {}
    for (const [id, entry] of Object.entries(files)) if (isSavedFileEntry(entry)) entries[id] = entry
    record[key] = entries
  }
  return record
}

/** The stored record; callers change a copy and hand it to `writeRecord`. */
function readRecord(): Readonly<SavedFilesRecord> {
  const text = storedText()
  if (parsedRecord === null || parsedRecord.text !== text) parsedRecord = { text, record: parseRecord(text) }
  return parsedRecord.record
}

function writeRecord(record: SavedFilesRecord): void {
  const text = JSON.stringify(record)
  try {
    localStorage.setItem(SAVED_FILES_KEY, text)
    parsedRecord = { text, record }
  } catch (error) {
    console.error(error)
  }
}

function entryOf(file: SavedFileSource, completedAt = new Date().toISOString()): SavedFileEntry {
  return { id: String(file.id), path: file.path, filename: file.filename, size: Number(file.size), completedAt }
}

/** The saved files of one item under one folder, by file id text; shared with the cache, not to be changed. */
export function savedFilesOf(folder: string, jobId: number | bigint | string): Readonly<Record<string, SavedFileEntry>> {
  return readRecord()[recordKey(folder, jobId)] ?? {}
}

export function markFileSaved(folder: string, jobId: number | bigint | string, file: SavedFileSource): void {
  const record = readRecord()
  const key = recordKey(folder, jobId)
  writeRecord({ ...record, [key]: { ...record[key], [String(file.id)]: entryOf(file) } })
}

export function savedFilesSummary(
  folder: string,
  jobId: number | bigint | string,
  files: readonly SavedFileSource[],
  totalBytes: number,
): SavedFilesSummary {
  const saved = savedFilesOf(folder, jobId)
  const completed = files.filter((file) => Object.hasOwn(saved, String(file.id)))
  const completedBytes = completed.reduce((sum, file) => sum + Number(file.size), 0)
  return {
    completedBytes,
    totalBytes,
    completedFilesCount: completed.length,
    totalFilesCount: files.length,
    percent: totalBytes === 0 ? 0 : (completedBytes / totalBytes) * 100,
  }
}

async function isOnDisk(path: string, size: number): Promise<boolean> {
  try {
    const status = await invoke('download_file_status', { path })
    return isDownloadFileStatus(status) && status.exists && Number(status.size) === size
  } catch (error) {
    console.error(error)
    return false
  }
}

/**
 * Asks the disk about every file in order and replaces the item's entries by those found with
 * their full size; answers the entries. An item with none found keeps no entry, and the record
 * is written only when the item's entries changed, so checking the cards of a long list leaves
 * it as it was.
 */
export async function syncSavedFiles(
  folder: string,
  jobId: number | bigint | string,
  files: readonly SavedFileSource[],
): Promise<SavedFileEntry[]> {
  const earlier = savedFilesOf(folder, jobId)
  const entries: SavedFileEntry[] = []
  for (const file of files) {
    const size = Number(file.size)
    if (!(await isOnDisk(joinDownloadPath(folder, file.path, file.filename), size))) continue
    // A file still saved keeps the time it was first recorded.
    const known = earlier[String(file.id)]
    entries.push(entryOf(file, known !== undefined && known.size === size ? known.completedAt : undefined))
  }
  // Read again: other checks may have written while this one waited for the disk.
  const record = readRecord()
  const key = recordKey(folder, jobId)
  const stored = record[key]
  const found = Object.fromEntries(entries.map((entry) => [entry.id, entry]))
  if (entries.length === 0 ? stored !== undefined : !sameEntries(stored, found)) {
    const next = { ...record }
    if (entries.length === 0) delete next[key]
    else next[key] = found
    writeRecord(next)
  }
  return entries
}

function sameEntries(a: Record<string, SavedFileEntry> | undefined, b: Record<string, SavedFileEntry>): boolean {
  if (a === undefined) return false
  const ids = Object.keys(b)
  if (Object.keys(a).length !== ids.length) return false
  return ids.every((id) => {
    const x = a[id]
    const y = b[id]
    return (
      x !== undefined &&
      y !== undefined &&
      x.id === y.id &&
      x.path === y.path &&
      x.filename === y.filename &&
      x.size === y.size &&
      x.completedAt === y.completedAt
    )
  })
}
