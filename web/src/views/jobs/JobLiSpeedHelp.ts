// "Low download speed?": a hint to contact support. A function, not a component (see
// JobLiFilesCompact.ts).
import { h } from 'vue'
import type { FunctionalComponent } from 'vue'

const SPEED_TIP = 'If your download speed is lower than expected, please contact support so we can investigate.'

const JobLiSpeedHelp: FunctionalComponent = () =>
  h(
    'p',
    {
      class: 'group relative inline-flex items-center gap-1 text-xs text-slate-500',
      title: SPEED_TIP,
      'data-speed-help': '',
      'data-vue-overlay-name': 'JobLiSpeedHelp',
    },
    [h('span', { class: 'icon icon-help-circle h-3.5 w-3.5', 'aria-hidden': 'true' }), h('span', 'Low download speed?')],
  )

export default JobLiSpeedHelp
