// The direct download of one delivered file through `download_video`: a fresh link, a folder
// chosen for it, and the native transfer, whose progress shows in the file's row.
import { invoke } from '../native/bridge.ts'
import { getJobFileDownloadLink } from '../services/jobService.ts'
import { chooseDownloadFolder } from './downloadFolder.ts'
import { removeQueueEntry, trackDownloadWork } from './downloadQueue.ts'
import { fileQueueKey } from './queueKeys.ts'
import type { JobFile } from '../types/records.ts'

export type DirectFile = Pick<JobFile, 'id' | 'filename' | 'size'>

export function downloadJobFile(item: { id: number }, file: DirectFile, hopUserId?: string | null): Promise<void> {
  return trackDownloadWork(async () => {
    let url: string
    try {
      url = (await getJobFileDownloadLink(item, file)).data
    } catch (error) {
      console.error(error)
      return
    }
    // The folder is asked for every time: a single file often goes somewhere of its own.
    const folder = await chooseDownloadFolder()
    if (folder === null) return
    // A direct copy supersedes a HOP download of the same file left from before.
    if (hopUserId) removeQueueEntry(fileQueueKey(item.id, file.id), hopUserId)
    try {
      const answer = await invoke('download_video', {
        item: { download_id: item.id, job_file_id: file.id, path: '', filename: file.filename, filesize: file.size, url },
        downloadPath: folder,
      })
      console.log(answer)
    } catch (error) {
      console.error(error)
    }
  })
}
