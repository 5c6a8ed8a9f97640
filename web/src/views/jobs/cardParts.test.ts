import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, ref } from 'vue'
import JobProgressBar from './JobProgressBar.ts'
import JobLiFilesCompact from './JobLiFilesCompact.ts'

describe('the card progress bar', () => {
  it.each([
    [42.4, null, '42%', '42.4%', null],
    [-5, 0, '0%', '0%', null],
    [180, 30, '100%', '100%', '~a few seconds'],
    [99.6, 3600, '100%', '99.6%', '~an hour'],
  ])('percent %s, %s s left', (percent, remainingTime, label, width, left) => {
    const wrapper = mount(JobProgressBar, { props: { percent, remainingTime } })
    const spans = wrapper.findAll('span')
    expect(spans[0]?.text()).toBe(label)
    expect(wrapper.find('[role=progressbar]').attributes('aria-valuenow')).toBe(label.replace('%', ''))
    expect((wrapper.find('[role=progressbar] > div').element as HTMLElement).style.width).toBe(width)
    expect(spans[1]?.text() ?? null).toBe(left)
  })
})

describe('the card files summary', () => {
  it.each([
    [3, 5 * 1024 * 1024, true, 'Files·3 files·5 MB'],
    [1, 0, true, 'Files·1 file'],
    [4, 100, false, 'Files·unavailable'],
  ])('%s files of %s bytes, available %s', (filesCount, size, available, text) => {
    const wrapper = mount(JobLiFilesCompact, { props: { filesCount, size, available, open: false } })
    expect(wrapper.text().replace(/\s+/g, '')).toBe(text.replace(/\s+/g, ''))
  })

  it('toggles the panel without the click reaching the card, and tells whether it is open', async () => {
    const cardClicks = ref(0)
    const open = ref(false)
    const Card = defineComponent({
      setup: () => () =>
        h('article', { onClick: () => cardClicks.value++ }, [
          h(JobLiFilesCompact, { filesCount: 2, size: 10, available: true, open: open.value, onToggle: () => (open.value = !open.value) }),
        ]),
    })
    const wrapper = mount(Card)
    await wrapper.find('[data-files-summary]').trigger('click')
    expect(open.value).toBe(true)
    expect(cardClicks.value).toBe(0)
    expect(wrapper.find('[data-files-summary]').attributes('aria-expanded')).toBe('true')
  })
})
