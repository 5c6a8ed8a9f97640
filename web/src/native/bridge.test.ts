import { afterEach, describe, expect, it } from 'vitest'
import { appVersion, createChannel, invoke, isDesktopRuntime, listen, platformName, useBridgeBackend } from './bridge.ts'
import type { ChannelHandler, CommandArgs, EventHandler } from './bridge.ts'

// The page globals the desktop program injects at document start.
function injectProgramBridge(): Array<{ cmd: string; args: CommandArgs }> {
  const calls: Array<{ cmd: string; args: CommandArgs }> = []
  const bridge = {
    invoke: async (cmd: string, args: CommandArgs) => {
      calls.push({ cmd, args })
      return cmd === 'plugin:app|version' ? '0.2.0' : null
    },
    listen: async (event: string, handler: EventHandler) => {
      calls.push({ cmd: 'listen', args: { event } })
      handler({ event, id: 1, payload: 'p' })
      return () => {}
    },
    Channel: class {
      onmessage: ChannelHandler
      constructor(onmessage: ChannelHandler) {
        this.onmessage = onmessage
      }
    },
  }
  window.__DESKTOP__ = bridge
  window.__DESKTOP_RUNTIME__ = true
  window.__DESKTOP_OS__ = { platform: 'linux' }
  useBridgeBackend(null)
  return calls
}

afterEach(() => {
  delete window.__DESKTOP__
  delete window.__DESKTOP_RUNTIME__
  delete window.__DESKTOP_OS__
  useBridgeBackend(null)
})

describe('the page bridge', () => {
  it('goes through the program bridge when the page runs in the program', async () => {
    const calls = injectProgramBridge()
    expect(isDesktopRuntime()).toBe(true)
    expect(platformName()).toBe('linux')
    expect(await appVersion()).toBe('0.2.0')
    await invoke('api_url')
    expect(calls[1]).toEqual({ cmd: 'api_url', args: {} })
    const seen: unknown[] = []
    await listen('E', (event) => seen.push(event.payload))
    expect(seen).toEqual(['p'])
    const onmessage = () => {}
    expect(createChannel(onmessage).onmessage).toBe(onmessage)
  })

  it('is inert on the website', async () => {
    useBridgeBackend(null)
    expect(isDesktopRuntime()).toBe(false)
    expect(platformName()).toBe('')
    await expect(invoke('api_url')).rejects.toThrow('The desktop bridge is not available.')
    await expect(listen('E', () => {})).rejects.toThrow()
  })
})
