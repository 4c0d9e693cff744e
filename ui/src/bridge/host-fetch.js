// OrvelNative.fetch: an outside request made by the host's http plugin, answered as a standard Response.
//
// The host keeps each request until the page is done with it, so every way of being done tells it:
// the body read to its end, the body cancelled, the signal aborted (at any moment, from before the
// request is prepared to the middle of its body), and a response dropped unread, which the collector
// reports. The host also lets go of a body left unread for a minute, whatever the page still holds.
// Beside the standard options, `init.addressRule` "public" (with `init.trustedHost`) asks the host to
// hold the request to the outside-address rule.
import { hasNullBody, networkError, shapeResponse } from '../../lib/library/http-response.js';

const abortReason = (signal) => signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');

const BODY_READERS = ['arrayBuffer', 'blob', 'bytes', 'formData', 'json', 'text'];

// WebKit's body readers of a constructed Response turn the error of its stream into a TypeError: once
// the signal has aborted, they reject with its reason, as the page's own fetch does.
function rejectingWithAbortReason(response, signal) {
  for (const name of BODY_READERS) {
    const read = response[name];
    if (typeof read !== 'function') continue;
    Object.defineProperty(response, name, {
      value: (...args) => read.apply(response, args).catch((error) => {
        throw signal.aborted ? abortReason(signal) : error;
      }),
    });
  }
  return response;
}

export function makeHostFetch(ipc) {
  const cancel = (rid) => ipc.invoke('http.fetch_cancel', { rid }).catch(() => {});
  const dropBody = (rid) => ipc.invoke('http.fetch_cancel_body', { rid }).catch(() => {});
  const unreadBodies = new FinalizationRegistry(dropBody);
  const hostCall = (command, args) => ipc.invoke(command, args).catch((error) => { throw networkError(error); });

  // The body as a stream that asks the host for each piece only when the page reads (no piece is read
  // ahead); `abort` ends it with the signal's reason.
  function bodyStream(rid, signal, onAbort) {
    let ended = false;
    let weakController;
    const source = {
      start(controller) {
        // Held weakly by the abort listener: a signal the page keeps must not keep a dropped body alive.
        weakController = new WeakRef(controller);
      },
      async pull(controller) {
        let chunk;
        try {
          chunk = await ipc.invoke('http.fetch_read_body', { rid });
        } catch (error) {
          if (!end()) controller.error(networkError(error));
          return;
        }
        if (ended) return;
        if (chunk === null || chunk === undefined || chunk.length === 0) {
          end();
          controller.close();
        } else {
          controller.enqueue(chunk);
        }
      },
      cancel() {
        if (!end()) return dropBody(rid);
      },
    };
    const stream = new ReadableStream(source, { highWaterMark: 0 });
    const token = {};
    // Answers whether the body had already ended.
    function end() {
      if (ended) return true;
      ended = true;
      signal.removeEventListener('abort', onAbort);
      unreadBodies.unregister(token);
      return false;
    }
    // Watched through its source: WebKit lets go of the stream object given to a Response (even while
    // the Response or a reader of it is held) but keeps the source for as long as the body can be read.
    unreadBodies.register(source, rid, token);
    const abort = () => {
      if (!end()) weakController.deref()?.error(abortReason(signal));
    };
    return { stream, abort };
  }

  return async function hostFetch(input, init = {}) {
    const request = new Request(input, init);
    const { signal } = request;
    if (signal.aborted) throw abortReason(signal);

    let rid = null;
    let abortBody = null;
    let rejectAborted;
    const aborted = new Promise((resolve, reject) => { rejectAborted = reject; });
    aborted.catch(() => {});
    // Registered before the first wait, so that no moment of the request can miss an abort.
    const onAbort = () => {
      rejectAborted(abortReason(signal));
      abortBody?.();
      if (rid !== null) cancel(rid);
    };
    signal.addEventListener('abort', onAbort, { once: true });
    const unlessAborted = (step) => Promise.race([step, aborted]);

    try {
      const hasBody = request.method !== 'GET' && request.method !== 'HEAD' && (init.body != null || input instanceof Request);
      const body = hasBody ? new Uint8Array(await unlessAborted(request.arrayBuffer())) : null;
      const args = { url: request.url, method: request.method, headers: [...request.headers.entries()] };
      if (body && body.length) args.body = body;
      // An address taken from an outside answer: the host holds every hop to https and public addresses.
      if (init.addressRule === 'public') {
        args.addressRule = 'public';
        args.trustedHost = String(init.trustedHost ?? '');
      }
      // An id that arrives after the abort is cancelled as it arrives.
      const prepared = hostCall('http.fetch', args).then((id) => {
        rid = id;
        if (signal.aborted) cancel(id);
        return id;
      });
      await unlessAborted(prepared);
      const head = await unlessAborted(hostCall('http.fetch_send', { rid }));
      // An abort from a microtask may come after the head has won the race.
      if (signal.aborted) throw abortReason(signal);
      if (!hasNullBody(head.status, request.method)) {
        const { stream, abort } = bodyStream(rid, signal, onAbort);
        abortBody = abort;
        return rejectingWithAbortReason(shapeResponse(head, stream), signal);
      }
      signal.removeEventListener('abort', onAbort);
      dropBody(rid);
      return shapeResponse(head, null);
    } catch (error) {
      signal.removeEventListener('abort', onAbort);
      if (rid !== null) cancel(rid);
      throw error;
    }
  };
}
