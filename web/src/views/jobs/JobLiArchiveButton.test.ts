import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { defineComponent, h, ref } from 'vue'
import JobLiArchiveButton from './JobLiArchiveButton.ts'
import { makeJob } from '../../test-support/jobFixture.ts'
import { installFakeBridge } from '../../test-support/fakeBridge.ts'
import { mountWithApp } from '../../test-support/mountApp.ts'

const hub = vi.hoisted(() => ({
  getHubConnections: vi.fn(),
  getHubConnectionFiles: vi.fn(),
  copyJobToS3: vi.fn(),
  refreshHubCopyQueue: vi.fn(),
}))
vi.mock('../../services/hubService.ts', () => ({
  getHubConnections: hub.getHubConnections,
  getHubConnectionFiles: hub.getHubConnectionFiles,
}))
vi.mock('../../services/jobService.ts', () => ({ copyJobToS3: hub.copyJobToS3 }))
vi.mock('./hubCopyQueue.ts', () => ({ refreshHubCopyQueue: hub.refreshHubCopyQueue }))

beforeEach(() => {
  installFakeBridge()
  hub.getHubConnections.mockResolvedValue([{ id: 7, name: 'Backups' }])
  hub.getHubConnectionFiles.mockResolvedValue({ data: [{ id: 11, name: 'Movies' }] })
  hub.copyJobToS3.mockResolvedValue({ status: true, message: '' })
  hub.refreshHubCopyQueue.mockResolvedValue(undefined)
})

// The button as a card places it: the card keeps whether the menu is open.
async function mountOnCard() {
  const item = makeJob({ id: 42 })
  const cardClicks = ref(0)
  const open = ref(false)
  const Card = defineComponent({
    setup: () => () =>
      h('article', { onClick: () => cardClicks.value++ }, [
        h(JobLiArchiveButton, {
          tj: item,
          open: open.value,
          'onUpdate:open': (value: boolean) => (open.value = value),
        }),
      ]),
  })
  const { wrapper } = await mountWithApp(Card)
  const press = async (text: string) => {
    const button = wrapper.findAll('button').find((candidate) => candidate.text().trim() === text)
    if (button === undefined) throw new Error(`no button "${text}" in: ${wrapper.text()}`)
    await button.trigger('click')
    await flushPromises()
  }
  const toggle = async () => {
    await wrapper.get('[aria-label="Item actions"]').trigger('click')
    await flushPromises()
  }
  return { wrapper, item, cardClicks, press, toggle }
}

describe('the card actions menu', () => {
  it('copies the item to the chosen S3 folder, then closes', async () => {
    const { wrapper, item, cardClicks, press, toggle } = await mountOnCard()
    expect(wrapper.find('[role=menu]').exists()).toBe(false)
    await toggle()
    expect(wrapper.get('[aria-label="Item actions"]').attributes('aria-expanded')).toBe('true')
    await press('Copy this item to S3')
    await press('Backups')
    expect(hub.getHubConnectionFiles).toHaveBeenCalledWith(7, { folders: true })
    await press('Movies')
    expect(hub.copyJobToS3).toHaveBeenCalledWith(item, 7, 11)
    expect(hub.refreshHubCopyQueue).toHaveBeenCalledTimes(1)
    expect(wrapper.find('[role=menu]').exists()).toBe(false)
    expect(wrapper.get('[aria-label="Item actions"]').attributes('aria-expanded')).toBe('false')
    expect(cardClicks.value).toBe(0)
  })

  it('copies into the bucket itself from its first row', async () => {
    const { item, press, toggle } = await mountOnCard()
    await toggle()
    await press('Copy this item to S3')
    await press('Backups')
    await press('Backups /')
    expect(hub.copyJobToS3).toHaveBeenCalledWith(item, 7, null)
  })

  it('starts afresh each time it opens', async () => {
    const { wrapper, press, toggle } = await mountOnCard()
    await toggle()
    await press('Copy this item to S3')
    await press('Backups')
    await toggle()
    await toggle()
    expect(wrapper.get('[role=menu]').text()).toBe('Copy this item to S3')
  })
})
