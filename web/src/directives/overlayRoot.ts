// `v-vue-overlay-root`: names a component's root element in `data-vue-overlay-name`, so the
// element tree can be matched to components while debugging.
import type { ComponentOptions, Directive, DirectiveBinding } from 'vue'

type OverlayName = string | false | null | undefined

function componentName(instance: DirectiveBinding['instance']): string {
  const options: ComponentOptions | undefined = instance?.$options
  return options?.name ?? options?.__name ?? ''
}

function apply(el: HTMLElement, binding: DirectiveBinding<OverlayName>): void {
  const value = binding.value
  if (value === false) return
  const name = typeof value === 'string' && value !== '' ? value : componentName(binding.instance)
  if (name) el.setAttribute('data-vue-overlay-name', name)
}

export const overlayRoot: Directive<HTMLElement, OverlayName> = {
  mounted: apply,
  updated: apply,
}

export default overlayRoot
