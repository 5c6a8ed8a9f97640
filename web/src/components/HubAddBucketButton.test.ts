import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import HubAddBucketButton from './HubAddBucketButton.vue'
import { installFakeBridge } from '../test-support/fakeBridge.ts'
import { mountWithApp } from '../test-support/mountApp.ts'

describe('HubAddBucketButton', () => {
  it.each([
    ['opens the Hub page, then calls afterClick', () => null, 1],
    ['stops when the Hub page cannot be opened', () => Promise.reject('no browser'), 0],
  ])('%s', async (_, open, afterCalls) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const fake = installFakeBridge({ commands: { open_hub_in_browser: open } })
    const afterClick = vi.fn()
    const { wrapper } = await mountWithApp(HubAddBucketButton, { props: { afterClick } })
    expect(wrapper.text()).toBe('Add Bucket')
    await wrapper.get('button').trigger('click')
    await flushPromises()
    expect(fake.callsOf('open_hub_in_browser')).toHaveLength(1)
    expect(afterClick).toHaveBeenCalledTimes(afterCalls)
  })

  it('asks for the new connection dialog on the website', async () => {
    installFakeBridge({ desktop: false })
    const { wrapper, emitter } = await mountWithApp(HubAddBucketButton, {
      props: { variant: 'link', label: 'Create new S3 connection' },
    })
    const asked = vi.fn()
    emitter.on('hub-new-s3-connection-modal-show', asked)
    await wrapper.get('button').trigger('click')
    await flushPromises()
    expect(asked).toHaveBeenCalledTimes(1)
    expect(wrapper.get('button').classes()).toContain('w-full')
  })
})
