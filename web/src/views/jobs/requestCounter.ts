// Numbers the full reloads so that an answer to an older one can be recognised and dropped.
export interface RequestCounter {
  /** Takes the next number; earlier numbers stop being current. */
  next(): number
  isCurrent(ticket: number): boolean
}

export function createRequestCounter(): RequestCounter {
  let latest = 0
  return {
    next: () => ++latest,
    isCurrent: (ticket) => ticket === latest,
  }
}
