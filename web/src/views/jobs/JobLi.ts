// One item of the dashboard: the compact row or the wide card. The narrow card of small
// windows never shows in the desktop app, whose window is always wider. A plain function
// rather than a component, so a page of cards makes no instance only to choose between the two.
import { h } from 'vue'
import type { FunctionalComponent } from 'vue'
import type { JobItem } from '../../types/records.ts'
import type { JobsDisplay } from './jobsPreferences.ts'
import JobLiCompact from './JobLiCompact.vue'
import JobLiDesktop from './JobLiDesktop.vue'

export interface JobLiProps {
  tj: JobItem
  display: JobsDisplay
  initiallyExpanded?: boolean
}

const JobLi: FunctionalComponent<JobLiProps> = (props) =>
  props.display === 'compact'
    ? h(JobLiCompact, { tj: props.tj })
    : h(JobLiDesktop, { tj: props.tj, initiallyExpanded: props.initiallyExpanded === true })

JobLi.props = ['tj', 'display', 'initiallyExpanded']

export default JobLi
