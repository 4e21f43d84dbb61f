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

  // Site pictures cross once: a reply carries a picture's text only the first time and names it
  // by number afterwards. The numbers held here go with every call; when a whole state arrives
  // while no other call is under way, the pictures it does not name are let go.
  const pictures = new Map();
  let calls = 0;

  // Calls a command of the core; resolves with its value, rejects with its error text.
  async function invoke(name, args) {
    const command = String(name);
    calls += 1;
    let reply;
    try {
      reply = await post({ token, name: command, args: args === undefined ? {} : args, held: [...pictures.keys()] });
    } finally {
      calls -= 1;
    }
    if (!reply || !Object.prototype.hasOwnProperty.call(reply, 'ok')) {
      throw (reply && typeof reply.err === 'string') ? reply.err : 'no_reply';
    }
    const places = Array.isArray(reply.pictures) ? reply.pictures : [];
    for (const [path, number, text] of places) {
      if (typeof text === 'string') {
        pictures.set(number, text);
      }
      let holder = reply.ok;
      for (const step of path.slice(0, -1)) {
        holder = holder[step];
      }
      holder[path[path.length - 1]] = pictures.get(number) ?? null;
    }
    if (command === 'get_state' && calls === 0) {
      const named = new Set(places.map((place) => place[1]));
      for (const number of [...pictures.keys()]) {
        if (!named.has(number)) {
          pictures.delete(number);
        }
      }
    }
    return reply.ok;
  }

  // The interface's first state is asked for at once, while the page's modules are still loading;
  // the page takes that answer once, and every later read asks afresh.
  let early = invoke('get_state');
  early.catch(() => {});
  function firstState() {
    const state = early ?? invoke('get_state');
    early = null;
    return state;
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

  // Reads a short notice out through the screen reader, as an announcement of the window.
  // Resolves with false where the toolkit makes none (the page's live region speaks instead).
  async function announce(text) {
    const reply = await post({ token, announce: String(text) });
    return Boolean(reply && reply.ok === true);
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
    value: Object.freeze({ invoke, listen, setTheme, announce, languages, firstState }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, '__nestlaneEmit', { value: emit, writable: false, configurable: false });
})();
