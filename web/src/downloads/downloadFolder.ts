// The folder downloads go to: stored in the web view's local storage, announced on the window
// when it changes, and chosen through the program's folder dialog.
import { openDialog } from '../native/bridge.ts'
import { localDevelopmentMode } from '../localMode.ts'

export const DOWNLOAD_FOLDER_KEY = 'tauri_download_directory'
export const LOCAL_DOWNLOAD_FOLDER_KEY = 'tauri_download_directory_localhost'
export const DOWNLOAD_FOLDER_CHANGE_EVENT = 'tauri-download-directory-change'

// The folder used in local development mode while none is stored. Fixed at build time: the
// build reads VITE_DEV_DOWNLOAD_FOLDER, else this path under the system's temporary folder.
const configuredDevelopmentFolder: unknown = import.meta.env.VITE_DEV_DOWNLOAD_FOLDER
export const DEVELOPMENT_DOWNLOAD_FOLDER: string =
  typeof configuredDevelopmentFolder === 'string' && configuredDevelopmentFolder.trim() !== ''
    ? configuredDevelopmentFolder.trim()
    : '/tmp/kelvoran-downloads'

export function downloadFolderKey(): string {
  return localDevelopmentMode.value ? LOCAL_DOWNLOAD_FOLDER_KEY : DOWNLOAD_FOLDER_KEY
}

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key)
  } catch (error) {
    console.error(error)
    return null
  }
}

/** The stored folder, trimmed; null when none is stored. */
export function storedDownloadFolder(): string | null {
  const value = readStorage(downloadFolderKey())?.trim() ?? ''
  return value === '' ? null : value
}

/** The folder downloads go to: the stored one, else the development default in local mode. */
export function downloadFolder(): string | null {
  const stored = storedDownloadFolder()
  if (stored !== null) return stored
  return localDevelopmentMode.value ? DEVELOPMENT_DOWNLOAD_FOLDER : null
}

/** Stores a folder (trimmed; blank or null removes it) and announces the effective folder. */
export function storeDownloadFolder(folder: string | null | undefined): void {
  const value = (folder ?? '').trim()
  const key = downloadFolderKey()
  try {
    if (value === '') localStorage.removeItem(key)
    else localStorage.setItem(key, value)
  } catch (error) {
    console.error(error)
  }
  window.dispatchEvent(new CustomEvent<string | null>(DOWNLOAD_FOLDER_CHANGE_EVENT, { detail: downloadFolder() }))
}

/** Opens the folder dialog; a chosen folder is stored and answered, a cancel answers null. */
export async function chooseDownloadFolder(): Promise<string | null> {
  const answer = await openDialog({ directory: true })
  if (typeof answer !== 'string' || answer.trim() === '') return null
  storeDownloadFolder(answer)
  return answer.trim()
}

/** Calls `handler` with the effective folder after every change; answers the unsubscribe. */
export function onDownloadFolderChange(handler: (folder: string | null) => void): () => void {
  const listener = (event: Event): void => {
    const detail: unknown = event instanceof CustomEvent ? event.detail : null
    handler(typeof detail === 'string' ? detail : null)
  }
  window.addEventListener(DOWNLOAD_FOLDER_CHANGE_EVENT, listener)
  return () => window.removeEventListener(DOWNLOAD_FOLDER_CHANGE_EVENT, listener)
}
