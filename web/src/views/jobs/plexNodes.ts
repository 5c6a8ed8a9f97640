// The Plex side of the dashboard: the account's nodes (from its node orders) for the node
// filter, and the upload and node-move progress the live updates report per item.
import { reactive } from 'vue'
import { getPlexInfo, getPlexOrders } from '../../services/plexService.ts'
import { textOf } from '../../services/answerFields.ts'
import { isRecord } from '../../types/guards.ts'
import type { PlexOrder } from '../../types/records.ts'

export interface PlexNode {
  id: number
  title: string
}

export interface PlexProgress {
  kind: string
  job_id: number
  status: string
  percent: number
  moved: boolean
}

export const plexStore = reactive<{ nodes: PlexNode[]; progress: Record<string, PlexProgress>; info: Record<string, unknown> | null }>({
  nodes: [],
  progress: {},
  info: null,
})

export function nodeOf(order: PlexOrder): PlexNode | null {
  const node = isRecord(order.plex_node) ? order.plex_node : order
  const id = node.plex_node_id ?? node.id
  if (typeof id !== 'number') return null
  return { id, title: textOf(node.title) || textOf(node.name) || `Plex node ${id}` }
}

export async function loadPlexNodes(): Promise<void> {
  try {
    plexStore.info = (await getPlexInfo()).data
  } catch (error) {
    console.error('Failed to load the Plex state', error)
  }
  try {
    const seen = new Set<number>()
    plexStore.nodes = (await getPlexOrders()).flatMap((order) => {
      const node = nodeOf(order)
      if (node === null || seen.has(node.id)) return []
      seen.add(node.id)
      return [node]
    })
  } catch (error) {
    console.error('Failed to load the Plex nodes', error)
  }
}

/** Reads a "ws:plex-upload" payload; answers the previous progress of the item, if any. */
export function takePlexProgress(payload: unknown): { now: PlexProgress; before: PlexProgress | null } | null {
  if (!isRecord(payload) || typeof payload.job_id !== 'number') return null
  const now: PlexProgress = {
    kind: textOf(payload.kind),
    job_id: payload.job_id,
    status: textOf(payload.status),
    percent: typeof payload.percent === 'number' ? payload.percent : 0,
    moved: payload.moved === true,
  }
  const key = String(now.job_id)
  const before = plexStore.progress[key] ?? null
  plexStore.progress[key] = now
  return { now, before }
}
