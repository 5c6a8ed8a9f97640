// A WebSocket the test drives: it opens, fails, delivers and drops when told, and records what
// the page wrote. Close events arrive a moment later, as a browser's do.
export class FakeWebSocket {
  static readonly CONNECTING = 0
  static readonly OPEN = 1
  static readonly CLOSING = 2
  static readonly CLOSED = 3
  static instances: FakeWebSocket[] = []

  readyState = FakeWebSocket.CONNECTING
  sent: string[] = []
  onopen: ((event: Event) => void) | null = null
  onclose: ((event: CloseEvent) => void) | null = null
  onerror: ((event: Event) => void) | null = null
  onmessage: ((event: MessageEvent) => void) | null = null

  constructor(readonly url: string) {
    FakeWebSocket.instances.push(this)
  }

  static latest(): FakeWebSocket {
    const socket = FakeWebSocket.instances.at(-1)
    if (socket === undefined) throw new Error('No socket was opened.')
    return socket
  }

  send(data: string) {
    if (this.readyState !== FakeWebSocket.OPEN) throw new Error('The socket is not open.')
    this.sent.push(data)
  }

  close() {
    if (this.readyState >= FakeWebSocket.CLOSING) return
    this.readyState = FakeWebSocket.CLOSING
    void Promise.resolve().then(() => this.closed(1000))
  }

  // What the server or the network does.
  accept() {
    this.readyState = FakeWebSocket.OPEN
    this.onopen?.(new Event('open'))
  }

  receive(data: string) {
    this.onmessage?.(new MessageEvent('message', { data }))
  }

  /** A connection that could not be made, or one the server dropped. */
  drop() {
    this.onerror?.(new Event('error'))
    this.closed(1006)
  }

  private closed(code: number) {
    if (this.readyState === FakeWebSocket.CLOSED) return
    this.readyState = FakeWebSocket.CLOSED
    this.onclose?.(new CloseEvent('close', { code }))
  }
}
