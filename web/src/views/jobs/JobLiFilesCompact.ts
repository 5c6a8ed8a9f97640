// The card's files summary; pressing it toggles the files panel. The card's small parts that
// keep no state of their own are functions, not components: every card of a page would
// otherwise make an instance for each.
import { h } from 'vue'
import type { FunctionalComponent } from 'vue'
import { prettyBytes } from '../../components/prettyBytes.ts'
import { filesText } from './jobTexts.ts'

export interface JobLiFilesCompactProps {
  filesCount: number
  size: number
  available: boolean
  open: boolean
}

const JobLiFilesCompact: FunctionalComponent<JobLiFilesCompactProps, { toggle: [] }> = (props, { emit }) => {
  const parts = props.available
    ? [filesText(props.filesCount), ...(props.size > 0 ? [prettyBytes(props.size)] : [])]
    : ['unavailable']
  return h(
    'button',
    {
      type: 'button',
      class: 'flex items-center gap-1.5 rounded-md px-1.5 py-0.5 text-sm text-slate-700 hover:bg-slate-100',
      title: 'click to show files',
      'aria-expanded': props.open,
      'data-files-summary': '',
      'data-vue-overlay-name': 'JobLiFilesCompact',
      onClick: (event: MouseEvent) => {
        event.stopPropagation()
        emit('toggle')
      },
    },
    [
      h('span', { class: 'icon icon-files h-4 w-4 text-slate-400', 'aria-hidden': 'true' }),
      h('span', { class: 'font-medium' }, 'Files'),
      ...parts.flatMap((part) => [h('span', { class: 'text-slate-300' }, '·'), h('span', part)]),
    ],
  )
}

JobLiFilesCompact.props = ['filesCount', 'size', 'available', 'open']
JobLiFilesCompact.emits = ['toggle']

export default JobLiFilesCompact
