// Files whose cases import their modules afresh (after vi.resetModules) would pay for compiling
// them in the first case: every .vue file is compiled on its first import, which takes seconds
// for the whole application and longer on a busy machine. Loading them once before the cases,
// with no time limit, keeps that cost out of every case's own limit; a fresh import in a case
// then only evaluates what is compiled already.
import { beforeAll } from 'vitest'

export function compileAhead(load: () => Promise<unknown>): void {
  beforeAll(async () => {
    await load()
  }, 0)
}
