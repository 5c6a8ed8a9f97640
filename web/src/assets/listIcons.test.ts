import { describe, expect, it } from 'vitest'
import { existsSync, readFileSync, readdirSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname, join, resolve } from 'node:path'

// A mask icon whose class has no rule, or whose rule names a picture that is not there, draws
// nothing at all: the list items would lose their icons without any error.
const here = dirname(new URL(import.meta.url).pathname)
const source = resolve(here, '..')
const css = readFileSync(join(here, 'listIcons.css'), 'utf8')
const rules = new Map([...css.matchAll(/\.(icon-[a-z0-9-]+)\s*\{\s*--icon:\s*url\('([^']+)'\)/g)].map((m) => [m[1] ?? '', m[2] ?? '']))
const require = createRequire(import.meta.url)

// Templates and render functions: `class="icon icon-…"` or `class: 'icon icon-…'`.
const isView = (name: string) => name.endsWith('.vue') || (name.endsWith('.ts') && !name.endsWith('.test.ts'))

function viewFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? viewFiles(join(dir, entry.name)) : isView(entry.name) ? [join(dir, entry.name)] : [],
  )
}

const used = new Set(
  viewFiles(source).flatMap((file) =>
    [...readFileSync(file, 'utf8').matchAll(/class[=:] ?["']icon (icon-[a-z0-9-]+)/g)].map((m) => m[1] ?? ''),
  ),
)

describe('list icons', () => {
  it('are used by the list items', () => {
    expect(used.size).toBeGreaterThan(0)
  })

  it.each([...used])('%s has a rule', (name) => {
    expect(rules.has(name)).toBe(true)
  })

  it.each([...rules])('%s names a picture that exists', (_, url) => {
    const file = url.startsWith('.') ? join(here, url) : require.resolve(url)
    expect(existsSync(file)).toBe(true)
  })
})
