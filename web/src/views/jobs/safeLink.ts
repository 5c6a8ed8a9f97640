// Links the service sends open in the user's browser, and only when they are web addresses.

export function isWebLink(url: unknown): url is string {
  if (typeof url !== 'string' || url === '') return false
  try {
    const protocol = new URL(url).protocol
    return protocol === 'http:' || protocol === 'https:'
  } catch {
    return false
  }
}

/** The desktop shell hands a new-window request for a web address to the default browser. */
export function openWebLink(url: unknown): boolean {
  if (!isWebLink(url)) return false
  window.open(url, '_blank', 'noopener')
  return true
}
