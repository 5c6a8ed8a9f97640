// Byte counts as the user reads them: 1024-based, JEDEC unit names ("1.5 KB", "117.74 MB").
import { filesize } from 'filesize'

export function prettyBytes(bytes: number): string {
  // A count that is not a finite number reads as nothing transferred.
  return filesize(Number.isFinite(bytes) ? bytes : 0, { base: 2, standard: 'jedec' })
}

/** A transfer rate in bytes per second: "0 B/s" when nothing moves, else rounded to whole bytes. */
export function prettySpeed(bytesPerSecond: number): string {
  if (!(bytesPerSecond > 0)) return '0 B/s'
  return prettyBytes(Math.round(bytesPerSecond)) + '/s'
}
