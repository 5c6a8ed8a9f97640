import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, reactive, ref } from 'vue'
import { useInfiniteScroll } from './useInfiniteScroll.ts'

afterEach(() => {
  vi.restoreAllMocks()
})

describe('an earlier page put above the others', () => {
  it('scrolls the page by as much as it moved the sections below it, once it is drawn', () => {
    const scrolled = vi.spyOn(window, 'scrollBy').mockImplementation(() => {})
    const state = reactive({ page_sections: [{ page: 3 }], visible_page: 3 })
    const listing = { loadNext: async () => {}, loadPrevious: async () => {} }
    const made: { scroll?: ReturnType<typeof useInfiniteScroll> } = {}
    const List = defineComponent({
      setup() {
        const root = ref<HTMLElement | null>(null)
        made.scroll = useInfiniteScroll(root, state, listing, { active: () => false, replaceRoute: () => {} })
        return () => h('div', { ref: root }, state.page_sections.map((section) => h('section', { key: section.page, 'data-page-section': section.page })))
      },
    })
    const wrapper = mount(List, { attachTo: document.body })
    const scroll = made.scroll
    if (!scroll) throw new Error('the list did not set up its scrolling')
    const third = wrapper.find('[data-page-section="3"]').element
    // Page 3 starts 40 px into the window, then 1240 px once page 2 is drawn above it.
    let top = 40
    vi.spyOn(third, 'getBoundingClientRect').mockImplementation(() => new DOMRect(0, top, 800, 500))
    scroll.holdPlace()
    top = 1240
    scroll.follow()
    expect(scrolled.mock.calls).toEqual([[0, 1200]])
    // Once only: a later scroll step follows without moving the page.
    scroll.follow()
    expect(scrolled).toHaveBeenCalledOnce()
    wrapper.unmount()
  })
})
