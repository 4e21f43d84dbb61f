// The interface's one door to the core, injected at document start into the top frame of the
// program's own pages only. The message handler itself would be reachable from any frame, so each
// message carries a token that only this closure knows; the core refuses messages without it.
(() => {
  'use strict';
  const token = '@TOKEN@';
  // The system's preferred languages, most preferred first.
  const languages = Object.freeze(@LANGUAGES@);
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.invoke;
  if (!channel) {
    return;
  }
  // Replies come back as JSON text, so that records keep the order of their members.
  const post = async (message) => JSON.parse(await channel.postMessage(message));
  const listeners = new Map();

  // Calls a command of the core; resolves with its value, rejects with its error text.
  async function invoke(name, args) {
    const reply = await post({ token, name: String(name), args: args === undefined ? {} : args });
    if (reply && Object.prototype.hasOwnProperty.call(reply, 'ok')) {
      return reply.ok;
    }
    throw (reply && typeof reply.err === 'string') ? reply.err : 'no_reply';
  }

  // Listens to an event of the core by name; returns the function that stops listening.
  function listen(name, callback) {
    const key = String(name);
    if (!listeners.has(key)) {
      listeners.set(key, new Set());
    }
    listeners.get(key).add(callback);
    return () => listeners.get(key).delete(callback);
  }

  // "light", "dark" or "system": the window's own theme.
  async function setTheme(theme) {
    const reply = await post({ token, theme: String(theme) });
    if (!reply || !Object.prototype.hasOwnProperty.call(reply, 'ok')) {
      throw (reply && typeof reply.err === 'string') ? reply.err : 'no_reply';
    }
  }

  function emit(name, payload) {
    const set = listeners.get(name);
    if (!set) {
      return;
    }
    for (const callback of [...set]) {
      try {
        callback(payload);
      } catch (error) {
        // One failing listener must not keep the event from the others.
        setTimeout(() => { throw error; });
      }
    }
  }

  Object.defineProperty(window, 'nestlane', {
    value: Object.freeze({ invoke, listen, setTheme, languages }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, '__nestlaneEmit', { value: emit, writable: false, configurable: false });
})();
