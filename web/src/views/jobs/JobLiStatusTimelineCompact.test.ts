import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { defineComponent, h, shallowReactive } from 'vue'
import type { PropType } from 'vue'
import JobLiStatusTimelineCompact, { useStatusSummary } from './JobLiStatusTimelineCompact.ts'
import { statusTooltipLines } from './statusCategories.ts'
import type { JobItem } from '../../types/records.ts'
import { deferred, installFakeBridge, installFakeService, makeToken } from '../../test-support/fakeBridge.ts'
import type { FakeBridge, ServiceAnswer } from '../../test-support/fakeBridge.ts'
import { makeJob } from '../../test-support/jobFixture.ts'
import { mountWithApp } from '../../test-support/mountApp.ts'

// The summary as a card holds it: its state is the card's, kept while the card shows its item.
const Card = defineComponent({
  props: {
    tj: { type: Object as PropType<JobItem>, required: true },
    restorable: { type: Boolean, default: false },
    onRestore: { type: Function as PropType<() => void>, default: () => {} },
  },
  setup(props) {
    const summary = useStatusSummary({
      get value() {
        return props.tj
      },
    } as never)
    return () =>
      h(JobLiStatusTimelineCompact, { tj: props.tj, restorable: props.restorable, open: false, canOpen: true, summary, onRestore: props.onRestore })
  },
})

let fake: FakeBridge
let selectAnswer: () => ServiceAnswer

beforeEach(() => {
  localStorage.clear()
  localStorage.setItem('user', JSON.stringify({ accessToken: makeToken({ sub: 'u1' }) }))
  fake = installFakeBridge({ commands: { 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null } })
  installFakeService(fake, { 'POST /account/jobs/files/select/all': () => selectAnswer() })
})

async function mountCard(tj: JobItem, restorable = false, onRestore = () => {}) {
  const { wrapper } = await mountWithApp(Card, { props: { tj, restorable, onRestore } })
  return wrapper
}

const buttonOf = (wrapper: Awaited<ReturnType<typeof mountCard>>, text: string) => {
  const found = wrapper.findAll('button').find((node) => node.text() === text)
  if (!found) throw new Error('no button ' + text)
  return found
}

describe("a card's status summary", () => {
  it.each(['mouseenter', 'focus'] as const)('makes its tooltip when the pill first gets %s, with the fixed lines', async (event) => {
    const tj = makeJob({ id: 5, status_enum: 'transferring' })
    const wrapper = await mountCard(tj)
    expect(wrapper.find('[role="tooltip"]').exists()).toBe(false)
    await wrapper.find('[data-status-summary] button').trigger(event)
    const lines = wrapper.findAll('[role="tooltip"] > span').map((line) => line.text())
    expect(lines).toEqual(statusTooltipLines(tj).map((line) => line.trim()))
    expect(lines.length).toBeGreaterThan(0)
    wrapper.unmount()
  })

  it('selects all files of a paused item and clears its paused look, or shows why it could not', async () => {
    const tj = shallowReactive(makeJob({ id: 6, status_enum: 'created', is_paused: true }))
    const wrapper = await mountCard(tj)
    expect(wrapper.text()).toContain('Action needed')
    selectAnswer = () => ({ body: { status: false, message: 'No files to select yet' } })
    await buttonOf(wrapper, 'select all files and start').trigger('click')
    await flushPromises()
    expect(wrapper.find('[role="alert"]').text()).toBe('No files to select yet')
    expect(tj.is_paused).toBe(true)

    selectAnswer = () => ({ body: { status: true } })
    await buttonOf(wrapper, 'select all files and start').trigger('click')
    await flushPromises()
    expect(tj.is_paused).toBe(false)
    expect(wrapper.text()).not.toContain('Action needed')
    expect(wrapper.find('[role="alert"]').exists()).toBe(false)
    wrapper.unmount()
  })

  it('keeps an answer that comes after the card was given another item to the item it was asked for', async () => {
    const first = shallowReactive(makeJob({ id: 7, status_enum: 'created', is_paused: true }))
    const wrapper = await mountCard(first)
    const late = deferred<ServiceAnswer>()
    selectAnswer = () => late.promise as never
    await buttonOf(wrapper, 'select all files and start').trigger('click')
    await flushPromises()
    expect(fake.callsOf('plugin:http|fetch')).toHaveLength(1)
    const next = shallowReactive(makeJob({ id: 8, status_enum: 'created', is_paused: true }))
    await wrapper.setProps({ tj: next })
    late.resolve({ body: { status: false, message: 'Not now' } })
    await flushPromises()
    expect(wrapper.find('[role="alert"]').exists()).toBe(false)
    expect(buttonOf(wrapper, 'select all files and start').attributes('disabled')).toBeUndefined()
    wrapper.unmount()
  })

  it('offers a restorable item "restore and download again"', async () => {
    const restore = vi.fn()
    const wrapper = await mountCard(makeJob({ id: 9, status_enum: 'removed' }), true, restore)
    expect(wrapper.text()).toContain('Action needed')
    await buttonOf(wrapper, 'restore and download again').trigger('click')
    expect(restore).toHaveBeenCalledOnce()
    wrapper.unmount()
  })
})
