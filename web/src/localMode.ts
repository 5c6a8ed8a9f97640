// Local development mode: the program talks to a service on this machine. It selects where
// the download folder is stored.
import { ref } from 'vue'
import { invoke, isDesktopRuntime } from './native/bridge.ts'

export const localDevelopmentMode = ref(false)

export function isLocalHost(hostname: string): boolean {
  let host = String(hostname).toLowerCase()
  if (host.endsWith('.')) host = host.slice(0, -1)
  if (host === 'localhost' || host.endsWith('.localhost') || host === '[::1]') return true
  const groups = host.split('.')
  return groups.length === 4 && groups.every((g) => /^\d{1,3}$/.test(g)) && Number(groups[0]) === 127
}

export async function detectLocalMode(): Promise<void> {
  if (!isDesktopRuntime()) return
  const address = await invoke('api_url')
  localDevelopmentMode.value = isLocalHost(new URL(String(address)).hostname)
}
