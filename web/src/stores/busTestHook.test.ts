import { describe, expect, it, vi } from 'vitest'
import { bus } from '../emitter.ts'
import { installBusTestHook } from './busTestHook.ts'

function pageAt(hostname: string): Window {
  return { location: { hostname } } as unknown as Window
}

describe('installBusTestHook', () => {
  it.each([
    ['localhost', true],
    ['kelvoran.localhost', true],
    ['app.example.test', false],
  ])('on %s: %s', (hostname, installed) => {
    const page = pageAt(hostname)
    expect(installBusTestHook(page)).toBe(installed)
    expect(typeof page.__kelvoranBusEmit).toBe(installed ? 'function' : 'undefined')
  })

  it('publishes on the live-update bus', () => {
    const page = pageAt('localhost')
    installBusTestHook(page)
    const heard = vi.fn()
    bus.on('ws:job', heard)
    page.__kelvoranBusEmit?.('ws:job', { id: 3 })
    bus.off('ws:job', heard)
    expect(heard).toHaveBeenCalledWith({ id: 3 })
  })
})
