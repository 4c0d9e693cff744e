// The http namespace of the global API object: requests the host makes for the page, over http and https
// only, so the page's cross-origin rules do not apply to them. One fetch takes several calls: prepare,
// send, read the body piece by piece, and cancel when the page gives up on it. A request the page leaves
// alone for a minute with nothing of its waiting (a body nobody reads, a request never sent) is released.
(() => {
  if (!window.__SHELL__) return;
  const { invoke } = window.__SHELL_IPC__;

  window.__SHELL__.http = Object.freeze({
    // request: {url, method = 'GET', headers: [[name, value], ...], body (a string, or a Uint8Array or
    // ArrayBuffer, which travels as raw bytes), connectTimeoutMs = 30000, timeoutMs = 300000 (0: none),
    // maxRedirections = 20 (0: a redirect is answered as it is)}. Answers the request id; nothing is sent yet.
    fetch: (request) => invoke('http.fetch', request),
    // Sends the request. Answers {status, statusText, url (after redirects), headers: [[name, value], ...], rid};
    // a transport failure rejects with its text, an abort with "the request was aborted".
    fetchSend: (rid) => invoke('http.fetch_send', { rid }),
    // Answers the next piece of the body as a Uint8Array (never empty), and null once the body has ended.
    fetchReadBody: (rid) => invoke('http.fetch_read_body', { rid }),
    // Aborts the request; a send or read that is waiting rejects. Harmless once the request is over.
    fetchCancel: (rid) => invoke('http.fetch_cancel', { rid }),
    // Drops the rest of the body, for a body the page will not read; a read that is waiting answers null.
    fetchCancelBody: (rid) => invoke('http.fetch_cancel_body', { rid }),
  });
})();
