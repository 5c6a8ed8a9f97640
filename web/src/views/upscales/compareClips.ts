// The published comparison clips of a pack, as far as they can be played: an address that is
// not a web address is left out.
import { isRecord } from '../../types/guards.ts'
import { isWebLink } from '../jobs/safeLink.ts'

export interface CompareClip {
  key: string
  title: string
  url: string
  poster: string | null
}

export function compareClipsOf(list: unknown[]): CompareClip[] {
  const clips: CompareClip[] = []
  list.forEach((entry, index) => {
    if (!isRecord(entry)) return
    const url = isWebLink(entry.url) ? entry.url : isWebLink(entry.mp4_url) ? entry.mp4_url : null
    if (url === null) return
    const title = typeof entry.title === 'string' ? entry.title : ''
    const poster = isWebLink(entry.poster) ? entry.poster : isWebLink(entry.cover) ? entry.cover : null
    clips.push({ key: String(entry.id ?? index), title, url, poster })
  })
  return clips
}
