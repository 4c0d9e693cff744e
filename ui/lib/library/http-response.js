// Shapes the host's answer to an outside request into a standard Response.
export const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

// A response to HEAD, or with one of the statuses that never carry a body, has a null body.
export function hasNullBody(status, method) {
  return method === 'HEAD' || NULL_BODY_STATUSES.has(Number(status));
}

// The host gives every byte of the head as one character (U+0000 to U+00FF), as browsers do, so a raw
// UTF-8 file name arrives as its bytes. A header that the Headers class still refuses (a name that is
// not a token, a value holding a NUL) is left out, as a browser drops a malformed line, instead of
// failing the whole response.
export function responseHeaders(pairs) {
  const headers = new Headers();
  for (const pair of Array.isArray(pairs) ? pairs : []) {
    try {
      headers.append(pair[0], pair[1]);
    } catch {
      // Left out.
    }
  }
  return headers;
}

// A reason phrase holds tabs, spaces, visible ASCII and bytes from 0x80 up; anything else is left out.
export function reasonPhrase(text) {
  return String(text ?? '').replace(/[^\t\x20-\x7e\x80-\xff]/g, '');
}

// The Response constructor refuses statuses outside 200..599 (101 and 103 among them): such a response
// is built as 200 and given its real status afterwards.
export function shapeResponse(head, body, ResponseClass = Response) {
  const status = Number(head.status);
  const constructible = status >= 200 && status <= 599;
  const response = new ResponseClass(NULL_BODY_STATUSES.has(status) ? null : body, {
    status: constructible ? status : 200,
    statusText: reasonPhrase(head.statusText),
    headers: responseHeaders(head.headers),
  });
  Object.defineProperty(response, 'url', { value: head.url ?? '', enumerable: true });
  if (!constructible) {
    Object.defineProperty(response, 'status', { value: status, enumerable: true });
    Object.defineProperty(response, 'ok', { value: false, enumerable: true });
  }
  return response;
}

// A transport failure looks like the page's own fetch failing, so callers can tell a network failure.
export function networkError(reason) {
  return new TypeError(`Failed to fetch: ${typeof reason === 'string' ? reason : reason?.message ?? String(reason)}`);
}
