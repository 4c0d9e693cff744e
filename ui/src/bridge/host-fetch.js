// OrvelNative.fetch: an outside request made by the host's http plugin, answered as a standard Response.
import { networkError, shapeResponse } from '../../lib/http-response.js';

function abortError() {
  return new DOMException('The operation was aborted.', 'AbortError');
}

export function makeHostFetch(ipc) {
  return async function hostFetch(input, init = {}) {
    const request = new Request(input, init);
    const signal = init.signal ?? (input instanceof Request ? input.signal : undefined);
    if (signal?.aborted) throw abortError();
    const hasBody = request.method !== 'GET' && request.method !== 'HEAD' && (init.body != null || input instanceof Request);
    const body = hasBody ? new Uint8Array(await request.arrayBuffer()) : null;
    const args = { url: request.url, method: request.method, headers: [...request.headers.entries()] };
    if (body && body.length) args.body = body;

    let rid;
    try {
      rid = await ipc.invoke('http.fetch', args);
    } catch (error) {
      throw networkError(error);
    }
    const cancel = () => ipc.invoke('http.fetch_cancel', { rid }).catch(() => {});
    signal?.addEventListener('abort', cancel, { once: true });

    let head;
    try {
      head = await ipc.invoke('http.fetch_send', { rid });
    } catch (error) {
      throw signal?.aborted ? abortError() : networkError(error);
    }
    const stream = new ReadableStream({
      async pull(controller) {
        try {
          const chunk = await ipc.invoke('http.fetch_read_body', { rid });
          if (chunk === null || chunk === undefined || chunk.length === 0) {
            signal?.removeEventListener('abort', cancel);
            controller.close();
          } else {
            controller.enqueue(chunk);
          }
        } catch (error) {
          controller.error(signal?.aborted ? abortError() : networkError(error));
        }
      },
      cancel() {
        signal?.removeEventListener('abort', cancel);
        return ipc.invoke('http.fetch_cancel_body', { rid }).catch(() => {});
      },
    });
    return shapeResponse(head, stream);
  };
}
