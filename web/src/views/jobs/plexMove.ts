// Whether an item's files are on their way to a Plex box: a node move that has not ended.
const ENDED = new Set(['completed', 'done', 'finished', 'failed', 'error', 'cancelled', 'canceled'])

export function isPlexMoveRunning(move: { status: string } | null | undefined): boolean {
  if (!move) return false
  const status = move.status.trim().toLowerCase()
  return status !== '' && !ENDED.has(status)
}
