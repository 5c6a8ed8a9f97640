// How a folder path shows in the settings row: its pieces, the last three of a long path.

export const TRAIL_LENGTH = 3

export interface FolderTrail {
  /** True when leading pieces were left out (the trail then opens with "…"). */
  elided: boolean
  pieces: string[]
}

// Splits at both separators, so a path written with "/" reads like one written with "\".
export function folderTrail(folder: string): FolderTrail {
  const pieces = folder.split(/[\\/]+/).filter((piece) => piece !== '')
  // A root folder has no named piece; it shows as written rather than as an empty trail.
  if (pieces.length === 0) return { elided: false, pieces: [folder] }
  if (pieces.length > TRAIL_LENGTH) return { elided: true, pieces: pieces.slice(-TRAIL_LENGTH) }
  return { elided: false, pieces }
}
