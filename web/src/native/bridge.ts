// The one module that talks to the desktop program's page bridge. Everything else imports
// these functions, so tests swap the backend with `useBridgeBackend` and never touch globals.
import type {
  AppAutostartSetArgs,
  CancelDownloadArgs,
  DownloadFileStatusArgs,
  DownloadVideoArgs,
  DownloadVideosArgs,
  HttpClientConfig,
} from '../types/records.ts'

/** What a listener receives: the event's name, the subscription's id and the payload. */
export interface BridgeEvent {
  event: string
  id: number
  /** The emitted value, as JSON from the native side. */
  payload: unknown
}

export type EventHandler = (event: BridgeEvent) => void

/** Ends a subscription. */
export type Unlisten = () => void | Promise<void>

export type ChannelHandler = (message: unknown) => void

/** A channel to pass as a command argument; `onmessage` receives the native side's messages. */
export interface BridgeChannel {
  onmessage: ChannelHandler
}

export type CommandArgs = Record<string, unknown>

type NoArgs = Record<string, never>

/** The commands the front end sends, with their arguments. */
export type NativeCommandArgs = {
  api_url: NoArgs
  fetch_update: NoArgs
  install_update: { onEvent: BridgeChannel }
  restart_update: NoArgs
  app_autostart_read: NoArgs
  app_autostart_set: AppAutostartSetArgs
  download_videos: DownloadVideosArgs
  download_video: DownloadVideoArgs
  cancel_download: CancelDownloadArgs
  download_file_status: DownloadFileStatusArgs
  open_hub_in_browser: NoArgs
  'plugin:app|version': NoArgs
  'plugin:dialog|open': { options: Record<string, unknown> }
  'plugin:http|fetch': { clientConfig: HttpClientConfig }
  'plugin:http|fetch_send': { rid: number }
  'plugin:http|fetch_read_body': { rid: number }
  'plugin:http|fetch_cancel': { rid: number }
  'plugin:http|fetch_cancel_body': { rid: number }
}

export type NativeCommand = keyof NativeCommandArgs

// Commands without arguments may leave them out.
type ArgsParameter<C extends NativeCommand> = NativeCommandArgs[C] extends NoArgs
  ? [args?: NativeCommandArgs[C]]
  : [args: NativeCommandArgs[C]]

export interface BridgeBackend {
  /** True inside the desktop program. */
  readonly desktop: boolean
  /** The operating system's name, e.g. "linux". */
  readonly platform: string
  /** Promise of the command's answer; rejects with its error. */
  invoke(cmd: string, args: CommandArgs): Promise<unknown>
  /** Promise of the function that ends the subscription. */
  listen(event: string, handler: EventHandler): Promise<Unlisten>
  /** Ordered messages: early ones are held back until those before them were handed over. */
  createChannel(onmessage: ChannelHandler): BridgeChannel
}

/** The bridge that the desktop program injects into the page at document start. */
interface InjectedBridge {
  invoke(cmd: string, args: CommandArgs): Promise<unknown>
  listen(event: string, handler: EventHandler): Promise<Unlisten>
  Channel: new (onmessage: ChannelHandler) => BridgeChannel
}

declare global {
  interface Window {
    __DESKTOP__?: InjectedBridge
    __DESKTOP_RUNTIME__?: boolean
    __DESKTOP_OS__?: { platform?: string }
  }
}

let backend: BridgeBackend | null = null

export function useBridgeBackend(next: BridgeBackend | null): void {
  backend = next
}

function current(): BridgeBackend {
  if (backend === null) backend = pageBackend()
  return backend
}

function unavailable(): Promise<never> {
  return Promise.reject(new Error('The desktop bridge is not available.'))
}

// The bridge that the desktop program injects at document start, or an inert one on the
// website.
function pageBackend(): BridgeBackend {
  const page: Partial<Window> = typeof window !== 'undefined' ? window : {}
  const injected = page.__DESKTOP__
  if (page.__DESKTOP_RUNTIME__ !== true || !injected) {
    return {
      desktop: false,
      platform: '',
      invoke: unavailable,
      listen: unavailable,
      createChannel: (onmessage) => ({ onmessage }),
    }
  }
  return {
    desktop: true,
    get platform() {
      return page.__DESKTOP_OS__?.platform ?? ''
    },
    invoke: (cmd, args) => injected.invoke(cmd, args),
    listen: (event, handler) => injected.listen(event, handler),
    createChannel: (onmessage) => new injected.Channel(onmessage),
  }
}

// The desktop-runtime test: true inside the desktop program, false on the website.
export function isDesktopRuntime(): boolean {
  return current().desktop === true
}

export function platformName(): string {
  return current().platform
}

// The answer is JSON from the native side: callers check its shape before they rely on it.
export function invoke<C extends NativeCommand>(cmd: C, ...[args]: ArgsParameter<C>): Promise<unknown> {
  return current().invoke(cmd, args ?? {})
}

// Events from any window. Answers a promise of the function that ends the subscription.
export function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  return current().listen(event, handler)
}

// Ordered messages from a command: early messages are held back until those before them
// have been handed to `onmessage`; an exception in the handler does not stop the channel.
export function createChannel(onmessage: ChannelHandler = () => {}): BridgeChannel {
  return current().createChannel(onmessage)
}

export function appVersion(): Promise<unknown> {
  return invoke('plugin:app|version')
}

export function openDialog(options: Record<string, unknown>): Promise<unknown> {
  return invoke('plugin:dialog|open', { options })
}
