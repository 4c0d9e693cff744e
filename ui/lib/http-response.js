// Shapes the host's answer to an outside request into a standard Response.
export const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

// The Response constructor refuses statuses outside 200..599 (101 and 103 among them): such a response
// is built as 200 and given its real status afterwards.
export function shapeResponse(head, body, ResponseClass = Response) {
  const status = Number(head.status);
  const constructible = status >= 200 && status <= 599;
  const response = new ResponseClass(NULL_BODY_STATUSES.has(status) ? null : body, {
    status: constructible ? status : 200,
    statusText: head.statusText ?? '',
    headers: head.headers ?? [],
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
