// The shell's alert and confirmation dialog: one at a time, fed by any view. Texts are text.
import { shallowRef } from 'vue'

export interface AlertRequest {
  kind: 'alert' | 'confirm'
  title: string
  text: string
  confirmLabel: string
  cancelLabel: string
  settle(confirmed: boolean): void
}

export const currentAlert = shallowRef<AlertRequest | null>(null)
const waiting: AlertRequest[] = []

function show(request: AlertRequest) {
  if (currentAlert.value === null) currentAlert.value = request
  else waiting.push(request)
}

export function answerAlert(confirmed: boolean): void {
  const request = currentAlert.value
  currentAlert.value = waiting.shift() ?? null
  request?.settle(confirmed)
}

export function showAlert(title: string, text: string): Promise<void> {
  return new Promise((resolve) => {
    show({ kind: 'alert', title, text, confirmLabel: 'OK', cancelLabel: '', settle: () => resolve() })
  })
}

export function askConfirm(texts: { title: string; text: string; confirmLabel: string; cancelLabel: string }): Promise<boolean> {
  return new Promise((resolve) => {
    show({ kind: 'confirm', ...texts, settle: resolve })
  })
}
