// The search field's timing: a burst of typing emits once, 2000 ms after its first key; later
// keys do not restart the wait. Enter emits at once.
export const SEARCH_WAIT_MS = 2000

export interface SearchBurst {
  /** A key went down; `key` is the key's name ("a", "Backspace", "Shift", ...). */
  keydown(key: string): void
  /** Enter: emit now and cancel the wait. */
  submit(): void
  cancel(): void
}

export function createSearchBurst(currentText: () => string, emit: (text: string) => void): SearchBurst {
  let timer: ReturnType<typeof setTimeout> | null = null
  const cancel = () => {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }
  return {
    keydown(key) {
      if (key === 'Enter') return
      if (key.length > 1 && key !== 'Backspace') return
      if (timer !== null) return
      timer = setTimeout(() => {
        timer = null
        emit(currentText())
      }, SEARCH_WAIT_MS)
    },
    submit() {
      cancel()
      emit(currentText())
    },
    cancel,
  }
}
