// Thins out file progress for display: the first update of a quiet period is applied at once,
// later ones at most once per interval, each file with its latest values.

export interface ProgressCoalescer<P> {
  push(payload: P): void
  /** Forgets the pending payload of one file. */
  drop(fileId: number | bigint | string): void
  /** Forgets every pending payload and stops the timer. */
  cancel(): void
}

export function createProgressCoalescer<P extends { job_file_id: number | bigint | string }>(
  apply: (payload: P) => void,
  interval = 500,
): ProgressCoalescer<P> {
  const pending = new Map<string, P>()
  let timer: ReturnType<typeof setTimeout> | null = null

  function flush(): void {
    const payloads = [...pending.values()]
    pending.clear()
    for (const payload of payloads) apply(payload)
  }

  function tick(): void {
    timer = null
    if (pending.size === 0) return
    flush()
    timer = setTimeout(tick, interval)
  }

  return {
    push(payload) {
      pending.set(String(payload.job_file_id), payload)
      if (timer !== null) return
      flush()
      timer = setTimeout(tick, interval)
    },
    drop(fileId) {
      pending.delete(String(fileId))
    },
    cancel() {
      pending.clear()
      if (timer !== null) clearTimeout(timer)
      timer = null
    },
  }
}
