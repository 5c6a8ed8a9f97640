#include "desktop/bridge_script.hpp"

namespace desktop {

namespace {

// JSON that is also safe inside a script: non-ASCII escaped, bad UTF-8 replaced.
std::string js_literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

constexpr std::string_view BRIDGE = R"JS((() => {
  if (window.__DESKTOP__) return;
  const handler = window.webkit.messageHandlers[@HANDLER@];
  const callbacks = new Map();
  let nextId = 1;
  const register = (fn) => { const id = nextId++; callbacks.set(id, fn); return id; };

  // An answer of bytes comes as base64 and goes to the caller as a Uint8Array.
  const fromBase64 = (text) => {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };

  async function invoke(cmd, args = {}) {
    const answer = JSON.parse(await handler.postMessage(JSON.stringify({ cmd, args: args ?? {} })));
    if (answer.ok) return 'bytes' in answer ? fromBase64(answer.bytes) : answer.value;
    throw answer.error;
  }

  async function listen(event, handlerFn) {
    const id = register((e) => handlerFn(e));
    try {
      await invoke('plugin:event|listen', { event, handler: id });
    } catch (error) {
      callbacks.delete(id);
      throw error;
    }
    return async () => {
      if (!callbacks.delete(id)) return;
      await invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
    };
  }

  class Channel {
    #id; #next = 0; #held = new Map(); #end = null;
    constructor(onmessage) {
      this.onmessage = onmessage ?? (() => {});
      this.#id = register((kind, index, message) => this.#receive(kind, index, message));
    }
    get id() { return this.#id; }
    #receive(kind, index, message) {
      if (kind === 'end') this.#end = index; else this.#held.set(index, message);
      while (this.#held.has(this.#next)) {
        const message = this.#held.get(this.#next);
        this.#held.delete(this.#next);
        this.#next += 1;
        try { this.onmessage(message); } catch (error) { console.error(error); }
      }
      if (this.#end !== null && this.#next >= this.#end) callbacks.delete(this.#id);
    }
    toJSON() { return '__CHANNEL__:' + this.#id; }
  }

  function deliver(event, payload, ids) {
    for (const id of ids) {
      const fn = callbacks.get(id);
      if (!fn) continue;
      try { fn({ event, id, payload }); } catch (error) { console.error(error); }
    }
  }

  const bridge = Object.freeze({
    invoke, listen, Channel,
    _event: deliver,
    _events(list) { for (const [event, payload, ids] of list) deliver(event, payload, ids); },
    _channel(id, index, message) { const fn = callbacks.get(id); if (fn) fn('message', index, message); },
    _channelEnd(id, count) { const fn = callbacks.get(id); if (fn) fn('end', count); },
  });
  Object.defineProperty(window, '__DESKTOP__', { value: bridge });
  Object.defineProperty(window, '__DESKTOP_RUNTIME__', { value: true });

  // Pressing the primary button on a drag region moves the window.
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.detail !== 1) return;
    const target = event.target instanceof Element ? event.target : null;
    if (!target || !target.closest('[@DRAG@]')) return;
    event.preventDefault();
    invoke('plugin:window|start_dragging').catch((error) => console.error(error));
  }, true);
})();
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string bridge_script(std::string_view message_handler) {
  std::string script(BRIDGE);
  replace_all(script, "@HANDLER@", js_literal(std::string(message_handler)));
  replace_all(script, "@DRAG@", DRAG_REGION_ATTRIBUTE);
  return script;
}

std::string event_delivery_script(std::string_view event, const Json& payload,
                                  const std::vector<std::uint64_t>& handler_ids) {
  return "window.__DESKTOP__&&window.__DESKTOP__._event(" + js_literal(std::string(event)) + "," +
         js_literal(payload) + "," + js_literal(handler_ids) + ")";
}

std::string event_batch_entry(std::string_view event, const Json& payload,
                              const std::vector<std::uint64_t>& handler_ids) {
  return "[" + js_literal(std::string(event)) + "," + js_literal(payload) + "," + js_literal(handler_ids) + "]";
}

std::string event_batch_script(std::string_view entries) {
  return "window.__DESKTOP__&&window.__DESKTOP__._events([" + std::string(entries) + "])";
}

std::string channel_message_script(std::uint64_t channel, std::uint64_t index, const Json& message) {
  return "window.__DESKTOP__&&window.__DESKTOP__._channel(" + std::to_string(channel) + "," +
         std::to_string(index) + "," + js_literal(message) + ")";
}

std::string channel_end_script(std::uint64_t channel, std::uint64_t count) {
  return "window.__DESKTOP__&&window.__DESKTOP__._channelEnd(" + std::to_string(channel) + "," +
         std::to_string(count) + ")";
}

}  // namespace desktop
