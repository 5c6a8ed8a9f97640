// `v-vue-overlay-root`: names a component's root element in `data-vue-overlay-name`, so the
// element tree can be matched to components while debugging.
function apply(el, binding) {
  const value = binding.value
  if (value === false) return
  const name =
    typeof value === 'string' && value !== ''
      ? value
      : binding.instance?.$options?.name ?? binding.instance?.$options?.__name ?? ''
  if (name) el.setAttribute('data-vue-overlay-name', name)
}

export const overlayRoot = {
  mounted: apply,
  updated: apply,
}

export default overlayRoot
