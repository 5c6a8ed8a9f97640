// The card's actions button and, while it is open, its menu (JobLiArchiveMenu.vue). A function,
// not a component (see JobLiFilesCompact.ts): the card keeps whether the menu is open
// (`v-model:open`), and the menu with its state is made only when it opens.
import { h } from 'vue'
import type { FunctionalComponent } from 'vue'
import type { JobItem } from '../../types/records.ts'
import JobLiArchiveMenu from './JobLiArchiveMenu.vue'

export interface JobLiArchiveButtonProps {
  tj: JobItem
  open: boolean
}

const JobLiArchiveButton: FunctionalComponent<JobLiArchiveButtonProps, { 'update:open': [open: boolean] }> = (props, { emit }) =>
  h(
    'div',
    {
      class: 'relative',
      'data-archive-menu': '',
      'data-vue-overlay-name': 'JobLiArchiveButton',
      onClick: (event: MouseEvent) => event.stopPropagation(),
    },
    [
      h(
        'button',
        {
          type: 'button',
          class: 'inline-flex items-center gap-1 rounded-md px-2 py-1 text-xs text-slate-600 ring-1 ring-slate-200 hover:bg-slate-50',
          'aria-label': 'Item actions',
          'aria-expanded': props.open,
          onClick: () => emit('update:open', !props.open),
        },
        [h('span', { class: 'icon icon-dots h-4 w-4', 'aria-hidden': 'true' })],
      ),
      props.open ? h(JobLiArchiveMenu, { tj: props.tj, onClose: () => emit('update:open', false) }) : null,
    ],
  )

JobLiArchiveButton.props = ['tj', 'open']
JobLiArchiveButton.emits = ['update:open']

export default JobLiArchiveButton
