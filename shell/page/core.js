// The shell's page API: window.__SHELL_IPC__ (the bridge to the host) and window.__SHELL__ (the global
// API object whose namespaces the plugin scripts add). Injected at document start into the top frame
// of the app origin only; the call token never leaves this closure, so no other frame can call the host.
(() => {
  if (window !== window.top || location.protocol !== 'orvel:' || location.host !== 'app') return;
  if (window.__SHELL_IPC__) return;

  const token = '@SHELL_TOKEN@';
  const channel = window.webkit.messageHandlers.shell;
  const post = channel.postMessage.bind(channel);
  // The web-process extension's byte channel: raw bytes cross as file descriptors, never as JSON or
  // custom-scheme bodies. Taken here, before any of the page's own code can reach it.
  const byteChannel = window.__SHELL_BYTE_CHANNEL__;
  delete window.__SHELL_BYTE_CHANNEL__;
  const listeners = new Map();

  const isBinary = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const asText = (error) => (typeof error === 'string' ? error : String(error && error.message ? error.message : error));
  const asUint8Array = (value) => (ArrayBuffer.isView(value) ? new Uint8Array(value.buffer, value.byteOffset, value.byteLength) : new Uint8Array(value));

  // Runs one request on the byte channel; `use` starts it and gets the callback that settles it.
  function onByteChannel(use, answer) {
    return new Promise((resolve, reject) => {
      if (!byteChannel) throw 'the byte channel of the web process is missing';
      use((error, ...values) => (error === null ? resolve(answer(...values)) : reject(error)));
    }).catch((error) => {
      throw asText(error);
    });
  }

  // Bytes the host holds for this page: a byte answer by its id, or an embedded file by its path.
  const receive = (request) => onByteChannel(
    (done) => byteChannel.receive(JSON.stringify({ token, ...request }), done),
    (bytes, length) => (length === bytes.length ? bytes : bytes.subarray(0, length)));

  // Every answer is an envelope: {ok: value}, {err: text} or {bytes: id} for raw bytes taken apart.
  async function settle(envelopeText) {
    const envelope = JSON.parse(envelopeText);
    if (Object.prototype.hasOwnProperty.call(envelope, 'err')) throw envelope.err;
    if (Object.prototype.hasOwnProperty.call(envelope, 'bytes')) return receive({ parcel: envelope.bytes });
    return envelope.ok;
  }

  // A call with a byte argument sends the bytes beside the call, never as a JSON array.
  async function invokeWithBody(cmd, args, name) {
    const rest = { ...args };
    delete rest[name];
    const request = JSON.stringify({ token, cmd, args: rest, binary: name });
    const envelope = await onByteChannel((done) => byteChannel.send(request, asUint8Array(args[name]), done), (text) => text);
    return settle(envelope);
  }

  async function invoke(cmd, args = {}) {
    if (typeof cmd !== 'string') throw 'the command name must be a string';
    const named = args === null || args === undefined ? {} : args;
    if (typeof named !== 'object' || Array.isArray(named)) throw `the arguments of ${cmd} must be an object`;
    const binaryName = Object.keys(named).find((key) => isBinary(named[key]));
    if (binaryName !== undefined) return invokeWithBody(cmd, named, binaryName);
    let reply;
    try {
      reply = await post(JSON.stringify({ token, cmd, args: named }));
    } catch (error) {
      throw asText(error);
    }
    return settle(reply);
  }

  // Subscribes through the host's event.listen, so the permission check decides who may listen; the
  // handlers themselves stay in this page. Answers a promise of the function that ends the subscription
  // (itself answering the promise of event.unlisten; a second call does nothing).
  async function listen(event, handler) {
    if (typeof handler !== 'function') throw 'the event handler must be a function';
    const id = await invoke('event.listen', { event });
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return async () => {
      const handlers = listeners.get(event);
      if (!handlers || !handlers.delete(id)) return;
      await invoke('event.unlisten', { event, id });
    };
  }

  // Reaches every listener of the event through the host, the way the host's own events do.
  const emit = (event, payload = null) => invoke('event.emit', { event, payload });

  // Runs every handler of the event; answers what they answered (a promise, for some).
  function runHandlers(event, payload) {
    const handlers = listeners.get(event);
    const answers = [];
    for (const handler of handlers ? [...handlers.values()] : []) {
      try {
        answers.push(handler({ event, payload }));
      } catch (error) {
        console.error(`listener of ${event} failed:`, error);
      }
    }
    return answers;
  }

  // Called by the host to deliver an event; the token keeps the page's own code from faking one.
  function deliver(deliveryToken, event, payload) {
    if (deliveryToken === token) runHandlers(event, payload);
  }

  // Called by the host before the window closes: the listeners of "window-closing" finish their writes,
  // and the host closes the window once all of them have settled (or after its own time bound).
  async function closing(deliveryToken) {
    if (deliveryToken !== token) return null;
    const settled = await Promise.allSettled(runHandlers('window-closing', null));
    for (const { status, reason } of settled) {
      if (status === 'rejected') console.error('listener of window-closing failed:', reason);
    }
    return null;
  }

  Object.defineProperty(window, '__SHELL_IPC__', {
    value: Object.freeze({ invoke, listen, deliver, closing, asset: (path) => receive({ asset: path }) }),
    writable: false,
    configurable: false,
  });
  window.__SHELL__ = { core: { invoke }, event: { listen, emit } };
})();
