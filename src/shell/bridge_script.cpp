#include "shell/bridge_script.hpp"

namespace quarn::shell {

namespace {

// Every request is one JSON text posted on the channel; every answer is one JSON text
// {"ok": bool, "value": <result or error text>, "failure": <the failure's cause, when it has
// one>}. `invoke` rejects with the plain error text that the core wrote; `request` hands the
// page the whole answer, so it can read the failure's cause beside the text.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window !== window.top || Object.prototype.hasOwnProperty.call(window, '__QUARN_BRIDGE__')) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quarn;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);

  function answer(message) {
    let text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return post(text).then((answer) => {
      if (typeof answer !== 'string') throw 'the shell did not answer';
      return JSON.parse(answer);
    });
  }

  function call(message) {
    return answer(message).then((reply) => {
      if (reply.ok) return reply.value;
      throw reply.value;
    });
  }

  function invocation(command, args) {
    return { kind: 'invoke', command, args: args === undefined ? {} : args };
  }

  function invoke(command, args) {
    if (typeof command !== 'string') return Promise.reject('command name must be a string');
    return call(invocation(command, args));
  }

  function request(command, args) {
    if (typeof command !== 'string') return Promise.reject('command name must be a string');
    return answer(invocation(command, args));
  }

  const listeners = new Map();
  let nextId = 1;

  function unlisten(event, id) {
    const set = listeners.get(event);
    if (set) {
      set.delete(id);
      if (set.size === 0) listeners.delete(event);
    }
  }

  function listen(event, handler) {
    if (typeof event !== 'string') return Promise.reject('event name must be a string');
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    const id = nextId++;
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Map()));
    set.set(id, handler);
    return Promise.resolve(() => unlisten(event, id));
  }

  function openUrl(url) {
    return call({ kind: 'openUrl', url: String(url) }).then(() => undefined);
  }

  function deliver(event, payloadText, failureText) {
    const set = listeners.get(event);
    if (!set) return;
    const payload = JSON.parse(payloadText);
    // A failure event carries its cause beside the text.
    const failure = failureText ? JSON.parse(failureText) : undefined;
    for (const [id, handler] of Array.from(set)) {
      try {
        handler(failure === undefined ? { event, id, payload } : { event, id, payload, failure });
      } catch (e) {
        console.error(e);
      }
    }
  }

  const bridge = Object.freeze({ invoke, request, listen, unlisten, openUrl });
  Object.defineProperty(window, '__QUARN_BRIDGE__', { value: bridge, enumerable: true });
  Object.defineProperty(window, '__QUARN_DELIVER__', { value: deliver });
})();
)JS";

}  // namespace

std::string_view bridge_script() { return kScript; }

}  // namespace quarn::shell
