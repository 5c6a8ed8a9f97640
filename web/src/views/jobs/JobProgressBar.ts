// The card's footer bar: delivery percent and the humanized time left. A function, not a
// component (see JobLiFilesCompact.ts).
import { h } from 'vue'
import type { FunctionalComponent } from 'vue'
import { humanizeSeconds } from './jobTexts.ts'

export interface JobProgressBarProps {
  percent: number
  remainingTime: number | null
}

const JobProgressBar: FunctionalComponent<JobProgressBarProps> = (props) => {
  const width = Math.min(100, Math.max(0, props.percent))
  const shown = Math.round(width)
  return h(
    'div',
    { class: 'flex items-center gap-2 px-4 pb-3 text-xs text-slate-500', 'data-job-progress': '', 'data-vue-overlay-name': 'JobProgressBar' },
    [
      h(
        'div',
        {
          class: 'h-1.5 flex-1 overflow-hidden rounded-full bg-slate-100',
          role: 'progressbar',
          'aria-valuenow': shown,
          'aria-valuemin': '0',
          'aria-valuemax': '100',
        },
        [h('div', { class: 'h-full rounded-full bg-indigo-500 transition-all', style: { width: `${width}%` } })],
      ),
      h('span', { class: 'tabular-nums' }, `${shown}%`),
      props.remainingTime !== null && props.remainingTime > 0 ? h('span', `~${humanizeSeconds(props.remainingTime)}`) : null,
    ],
  )
}

JobProgressBar.props = ['percent', 'remainingTime']

export default JobProgressBar
