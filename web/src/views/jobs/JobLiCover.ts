// An item's cover on a card or a row. A card of the list's pool keeps its picture element from
// item to item, so the picture is hidden from a change of cover until the new one has loaded:
// the element never shows the last item's cover in the meantime. A function rather than a
// component (see JobLiFilesCompact.ts): whether the cover has loaded or failed is the card's,
// from `useCoverState`.
import { h, reactive, watch } from 'vue'
import type { FunctionalComponent } from 'vue'

/** Whether the cover at `src` has loaded or failed; both start afresh with another cover. */
export function useCoverState(src: () => string | null | undefined) {
  const state = reactive({ loaded: false, failed: false })
  watch(src, () => {
    state.loaded = false
    state.failed = false
  })
  return state
}

export type CoverState = ReturnType<typeof useCoverState>

export interface JobLiCoverProps {
  src: string
  state: CoverState
}

const JobLiCover: FunctionalComponent<JobLiCoverProps> = ({ src, state }) =>
  h('span', { class: 'block overflow-hidden bg-slate-100', 'data-cover': '' }, [
    h('img', {
      loading: 'lazy',
      decoding: 'async',
      src,
      alt: '',
      class: ['h-full w-full object-cover', state.loaded ? undefined : 'invisible'],
      onLoad: () => (state.loaded = true),
      onError: () => (state.failed = true),
    }),
  ])

JobLiCover.props = ['src', 'state']

export default JobLiCover
