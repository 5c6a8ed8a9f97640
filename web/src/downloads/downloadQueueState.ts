// The download queue's shared state: one record per download key with its files, and the run
// token of the start that currently owns each key.
import { reactive, ref } from 'vue'
import type { DownloadState } from '../types/records.ts'

/** A HOP address: "hop:" and the file's 43-character version token. */
export const HOP_LINK = /^hop:[A-Za-z0-9_-]{43}$/

export const WAITING_FOR_FIRST_PART_TEXT = 'Waiting for first part'

export type DownloadFileStatusName = 'queued' | 'active' | 'completed' | 'failed'

/** One file of a download, with its latest and its displayed figures. */
export interface DownloadFileRecord {
  /** The file's `job_file_id` as text; negative for a render. */
  id: string
  filename: string
  /** Bytes. */
  filesize: number
  status: DownloadFileStatusName
  /** Bytes per second. */
  pendingTransferRateBytes: number
  transferRateBytes: number
  pendingTransferredBytes: number
  transferredBytes: number
  /** Milliseconds; 0 at start. */
  transferredFlushedAt: number
  /** The last HOP state, while one is known. */
  hopState?: DownloadState
}

/** One download, under its download key. */
export interface DownloadRecord {
  id: string
  title: string
  /** Milliseconds since the epoch. */
  startedAt: number
  stopping: boolean
  viaHop: boolean
  /** By file id text. */
  files: Record<string, DownloadFileRecord>
}

export interface HopFailure {
  /** The download key. */
  jobId: string
  message: string
}

export interface DownloadQueueState {
  jobs: Record<string, DownloadRecord>
  lastHopFailure?: HopFailure
}

/** The token of one start of a key. Every step after an await checks it is still current. */
export interface DownloadRun {
  jobId: string
  cancelled: boolean
  /** The key's own progress event has been seen. */
  nativeStarted: boolean
  /** The pending `download_videos` call, once made. */
  nativeInvocation?: Promise<unknown>
  /** The pending `cancel_download` call, if any. */
  cancelRequest?: Promise<unknown>
}

/** A file of a links answer, as far as the queue needs it. */
export interface QueueFileSource {
  id: number | bigint | string
  filename: string
  size: number
}

export const state: DownloadQueueState = reactive<DownloadQueueState>({ jobs: {} })

// Not reactive: views never read the runs.
const runs = new Map<string, DownloadRun>()

export function registeredRun(key: string): DownloadRun | undefined {
  return runs.get(key)
}

export function hasDownload(key: string): boolean {
  // `in` goes through the reactive proxy's tracked `has` trap; Object.hasOwn would not, and a
  // view built on it would not follow a download starting or ending.
  return key in state.jobs
}

export function isDownloadStopping(key: string): boolean {
  return state.jobs[key]?.stopping === true
}

/** Registers a run with an empty record; null when the key already has a download. */
export function beginDownloadRun(key: string, title = ''): DownloadRun | null {
  if (hasDownload(key) || runs.has(key)) return null
  const run: DownloadRun = { jobId: key, cancelled: false, nativeStarted: false }
  runs.set(key, run)
  state.jobs[key] = { id: key, title, startedAt: Date.now(), stopping: false, viaHop: false, files: {} }
  return run
}

export function isCurrentRun(run: DownloadRun): boolean {
  return runs.get(run.jobId) === run && !run.cancelled
}

/** Rebuilds the key's record from the files of a links answer; every file starts queued. */
export function setDownloadFiles(key: string, files: readonly QueueFileSource[], title?: string): void {
  const old = state.jobs[key]
  const records: Record<string, DownloadFileRecord> = {}
  for (const file of files) {
    const id = String(file.id)
    records[id] = {
      id,
      filename: file.filename,
      filesize: Number(file.size),
      status: 'queued',
      pendingTransferRateBytes: 0,
      transferRateBytes: 0,
      pendingTransferredBytes: 0,
      transferredBytes: 0,
      transferredFlushedAt: 0,
    }
  }
  state.jobs[key] = {
    id: key,
    title: title ?? old?.title ?? '',
    startedAt: old?.startedAt ?? Date.now(),
    stopping: false,
    viaHop: false,
    files: records,
  }
  if (state.lastHopFailure?.jobId === key) delete state.lastHopFailure
}

/**
 * Ends a key's run and removes its record. Nothing happens when another run owns the key,
 * when the given run no longer does, or while the record is stopping (the stop ends it).
 */
export function finishDownloadRun(key: string, run?: DownloadRun): void {
  const registered = runs.get(key)
  if (registered !== undefined && registered !== run) return
  if (run !== undefined && registered !== run) return
  if (state.jobs[key]?.stopping === true) return
  runs.delete(key)
  delete state.jobs[key]
}

const workCount = ref(0)

export const activeWorkCount = (): number => workCount.value

export async function trackDownloadWork<T>(action: () => T | Promise<T>): Promise<T> {
  workCount.value += 1
  try {
    return await action()
  } finally {
    workCount.value -= 1
  }
}
