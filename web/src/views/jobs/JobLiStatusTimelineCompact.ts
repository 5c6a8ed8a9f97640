// The card's status summary: the current status with its tooltip, the "Action needed" marker
// and the action a paused or removed item offers. Pressing it toggles the timeline panel. A
// function rather than a component (see JobLiFilesCompact.ts): the little it keeps (whether its
// tooltip is wanted, an action under way and its error) is the card's, from `useStatusSummary`.
import { h, reactive, watch } from 'vue'
import type { FunctionalComponent, Ref } from 'vue'
import type { JobItem } from '../../types/records.ts'
import { CATEGORY_LABEL, categoryOf, statusTone, statusTooltipLines, TONE_CLASSES } from './statusCategories.ts'
import StatusTooltip from './StatusTooltip.vue'
import { selectJobAllFiles } from '../../services/jobService.ts'
import { errorMessage } from './trashUndo.ts'

const FAILED = 'Something went wrong. Please try again.'

/** The status summary's own state, for the card showing `tj`. */
export function useStatusSummary(tj: Ref<JobItem>) {
  const state = reactive({
    // The tooltip is made when the pill is first pointed at or focused, not with every card.
    tipWanted: false,
    selecting: false,
    actionError: null as string | null,
  })
  // A card of the list's pool can be given another item while an action is under way: the
  // answer then belongs to the item it was asked for, not to the one shown.
  watch(
    () => tj.value.id,
    () => {
      state.selecting = false
      state.actionError = null
    },
  )

  async function selectAllAndStart(): Promise<void> {
    const job = tj.value
    const stillShown = () => tj.value === job
    state.selecting = true
    state.actionError = null
    try {
      const answer = await selectJobAllFiles(job)
      if (answer.status) job.is_paused = false
      else if (stillShown()) state.actionError = answer.message || FAILED
    } catch (error) {
      if (stillShown()) state.actionError = errorMessage(error) ?? FAILED
    } finally {
      if (stillShown()) state.selecting = false
    }
  }

  return { state, selectAllAndStart }
}

export type StatusSummary = ReturnType<typeof useStatusSummary>

export interface JobLiStatusTimelineCompactProps {
  tj: JobItem
  restorable: boolean
  open: boolean
  canOpen: boolean
  summary: StatusSummary
}

const ACTION = 'text-xs font-medium text-indigo-600 hover:underline'

const JobLiStatusTimelineCompact: FunctionalComponent<JobLiStatusTimelineCompactProps, { toggle: []; restore: [] }> = (
  props,
  { emit },
) => {
  const { tj, summary } = props
  const wantTip = () => (summary.state.tipWanted = true)
  const pill = h(
    'button',
    {
      type: 'button',
      class: ['group relative inline-flex items-center gap-1.5 rounded-full px-2.5 py-0.5 text-xs font-medium ring-1 ring-inset', TONE_CLASSES[statusTone(tj)]],
      title: props.canOpen ? 'click to show timeline' : undefined,
      'aria-expanded': props.canOpen ? props.open : undefined,
      onClick: (event: MouseEvent) => {
        event.stopPropagation()
        if (props.canOpen) emit('toggle')
      },
      onMouseenter: wantTip,
      onFocus: wantTip,
    },
    [
      h('span', `Current status · ${CATEGORY_LABEL[categoryOf(tj)]}`),
      summary.state.tipWanted ? h(StatusTooltip, { lines: statusTooltipLines(tj) }) : null,
    ],
  )
  const marker =
    tj.is_paused || props.restorable
      ? h('span', { class: 'rounded-full bg-amber-100 px-2 py-0.5 text-[11px] font-semibold uppercase tracking-wide text-amber-800' }, 'Action needed')
      : null
  const action = props.restorable
    ? h(
        'button',
        {
          type: 'button',
          class: ACTION,
          onClick: (event: MouseEvent) => {
            event.stopPropagation()
            emit('restore')
          },
        },
        'restore and download again',
      )
    : tj.is_paused
      ? h(
          'button',
          {
            type: 'button',
            class: `${ACTION} disabled:opacity-50`,
            disabled: summary.state.selecting,
            onClick: (event: MouseEvent) => {
              event.stopPropagation()
              void summary.selectAllAndStart()
            },
          },
          'select all files and start',
        )
      : null
  return h('div', { class: 'flex flex-col gap-1', 'data-status-summary': '', 'data-vue-overlay-name': 'JobLiStatusTimelineCompact' }, [
    h('div', { class: 'flex flex-wrap items-center gap-2' }, [pill, marker, action]),
    summary.state.actionError !== null ? h('p', { class: 'text-xs text-rose-600', role: 'alert' }, summary.state.actionError) : null,
  ])
}

JobLiStatusTimelineCompact.props = ['tj', 'restorable', 'open', 'canOpen', 'summary']
JobLiStatusTimelineCompact.emits = ['toggle', 'restore']

export default JobLiStatusTimelineCompact
