// The folder an item's files go to inside the download folder. Items of one file, or whose
// files share no folder of their own, get a folder named after the item; a title that is not
// a safe folder name on the platform falls back to "Download " and the item id.
import { joinDownloadPath } from './savedFiles.ts'
import type { JobItem } from '../types/records.ts'

export type FolderItem = Pick<JobItem, 'id' | 'title' | 'job_type' | 'files_count'>

const OWN_FOLDER_TYPES = new Set(['upload', 'seedbox', 'movie'])
const WINDOWS_FORBIDDEN = /[<>:"|?*]/
const WINDOWS_DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i

function hasOwnFolder(item: FolderItem): boolean {
  return OWN_FOLDER_TYPES.has(item.job_type) || (item.job_type === 'siterip' && item.files_count === 1)
}

/** Whether `title` can name a folder directly under the download folder. */
export function isSafeFolderName(title: string, platform: string): boolean {
  // Anything that would name a folder other than one new folder inside the download folder.
  if (title === '' || title === '.' || title === '..' || /[\\/\0]/.test(title)) return false
  if (platform !== 'windows') return true
  return !WINDOWS_FORBIDDEN.test(title) && !/[. ]$/.test(title) && !WINDOWS_DEVICE_NAME.test(title)
}

/** The item's own folder, or the download folder itself for an item whose files carry paths. */
export function itemDownloadFolder(item: FolderItem, downloadFolder: string, platform: string): string {
  if (!hasOwnFolder(item)) return downloadFolder
  const name = isSafeFolderName(item.title, platform) ? item.title : 'Download ' + String(item.id)
  return joinDownloadPath(downloadFolder, name)
}
