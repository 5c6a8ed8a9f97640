// How a delivered file's name and folder are shown and edited.

/** The extension: the text after the last "." unless that dot starts or ends the name. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.')
  return dot > 0 && dot < name.length - 1 ? name.slice(dot + 1) : ''
}

/** The name without its extension (and without the dot before it). */
export function baseNameOf(name: string): string {
  const extension = extensionOf(name)
  return extension === '' ? name : name.slice(0, name.length - extension.length - 1)
}

/** The name a rename saves: the edited base with the original extension kept. */
export function renamedName(base: string, extension: string): string {
  return extension === '' ? base : base + '.' + extension
}

/** The last segment of a "/" path. */
export function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1)
}

/** The shown name: the display name when the user gave one, else the path's last segment. */
export function shownFileName(file: { display_filename: string | null; path: string; filename: string }): string {
  return file.display_filename || lastSegment(file.path) || file.filename
}

/** The folder: the part of the path before its last "/" ("" at the item's top). */
export function folderOf(path: string): string {
  const slash = path.lastIndexOf('/')
  return slash > 0 ? path.slice(0, slash) : ''
}
