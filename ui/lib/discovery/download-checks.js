// Checks on a download before its bytes reach the reader: only http(s) addresses, a size bound that
// holds before and while the body is read, and bytes that are what their format claims; and the
// bounds of a listing (a catalogue's or a research index's answer), which a slow or hostile service
// could otherwise send without end.

import { outsideAddressFetch } from './outside-address.js';

export const MAX_BOOK_BYTES = 200 * 1_048_576;
export const MAX_COVER_BYTES = 2 * 1_048_576;
export const MAX_LISTING_BYTES = 16 * 1_048_576;
export const LISTING_TIME_LIMIT_MS = 30_000;
const PDF_SIGNATURE_WINDOW = 1024;

export class DownloadRefused extends Error {}

export function checkDownloadAddress(address) {
  let url;
  try {
    url = new URL(address);
  } catch {
    throw new DownloadRefused('not an http(s) address');
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new DownloadRefused(`not an http(s) address (${url.protocol})`);
  return url.href;
}

const contentType = (response) => (response.headers.get('content-type') ?? '').split(';')[0].trim().toLowerCase();

// Reads a response's body, refusing it when its declared or actual size passes `limit`.
export async function readBounded(response, limit) {
  const declared = Number(response.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > limit) throw new DownloadRefused(`too large (${declared} bytes)`);
  if (!response.body) return new Uint8Array(0);
  const reader = response.body.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel().catch(() => {});
      throw new DownloadRefused(`too large (more than ${limit} bytes)`);
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

const startsWith = (bytes, signature, at = 0) => signature.every((byte, i) => bytes[at + i] === byte);
const PDF_MARK = [...'%PDF-'].map((c) => c.charCodeAt(0));
const ZIP_MARKS = [[0x50, 0x4b, 0x03, 0x04], [0x50, 0x4b, 0x05, 0x06]];

function hasPdfMark(bytes) {
  const end = Math.min(bytes.length, PDF_SIGNATURE_WINDOW) - PDF_MARK.length;
  for (let i = 0; i <= end; i += 1) if (startsWith(bytes, PDF_MARK, i)) return true;
  return false;
}

// Whether bytes of the answer `type` are a book of `format` ("pdf", "epub", "txt"); the refusal names the rule.
export function checkBookBytes(format, bytes, type) {
  const said = type || 'no type';
  if (format === 'pdf' && !hasPdfMark(bytes)) throw new DownloadRefused(`not a PDF (${said})`);
  if (format === 'epub' && !ZIP_MARKS.some((mark) => startsWith(bytes, mark))) throw new DownloadRefused(`not an EPUB (${said})`);
  if (format === 'txt') {
    if (type !== 'text/plain') throw new DownloadRefused(`not plain text (${said})`);
    if (bytes.includes(0)) throw new DownloadRefused('not plain text (NUL bytes)');
  }
}

// Fetches a book and answers its checked bytes. `fetch` is the routed fetch; `signal` cancels it.
export async function fetchBook(address, format, { fetch, failurePrefix = 'HTTP ', failureSuffix = '', signal = undefined }) {
  const response = await fetch(checkDownloadAddress(address), { signal });
  if (!response.ok) throw new Error(`${failurePrefix}${response.status}${failureSuffix}`);
  const bytes = await readBounded(response, MAX_BOOK_BYTES);
  checkBookBytes(format, bytes, contentType(response));
  return bytes;
}

// Fetches a listing and answers its text: at most MAX_LISTING_BYTES, within LISTING_TIME_LIMIT_MS
// from the request to the body's end. `signal` cancels it (a newer listing replaces it); the clock's
// `setTimeout`/`clearTimeout` are the page's. A failed status is `failure(status)`.
export async function fetchListing(address, { fetch, signal = undefined, failure = (status) => new Error(`HTTP ${status}`),
  limit = MAX_LISTING_BYTES, timeLimitMs = LISTING_TIME_LIMIT_MS, clock = globalThis } = {}) {
  const controller = new AbortController();
  let timedOut = false;
  const stop = () => controller.abort(signal?.reason);
  if (signal?.aborted) stop();
  signal?.addEventListener('abort', stop, { once: true });
  const timer = clock.setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeLimitMs);
  try {
    const response = await fetch(address, { signal: controller.signal });
    if (!response.ok) throw failure(response.status);
    const bytes = await readBounded(response, limit);
    return new TextDecoder().decode(bytes);
  } catch (error) {
    if (timedOut) throw new DownloadRefused(`no answer within ${Math.ceil(timeLimitMs / 1000)} s`);
    if (error instanceof DownloadRefused) throw new DownloadRefused(`the answer is ${error.message}`);
    throw error;
  } finally {
    clock.clearTimeout(timer);
    signal?.removeEventListener('abort', stop);
  }
}

// Fetches a cover image named by the answer of the service at serviceBase and answers it as a data
// address, or '' for anything that is not a small image or may not be fetched (outside-address.js).
export async function fetchCoverDataUrl(address, { fetch, serviceBase }) {
  try {
    const allowed = outsideAddressFetch(checkDownloadAddress(address), serviceBase);
    if (!allowed) return '';
    const response = await fetch(allowed.address, allowed.init);
    const type = contentType(response);
    if (!response.ok || !/^image\/(jpeg|png|gif|webp)$/.test(type)) return '';
    const bytes = await readBounded(response, MAX_COVER_BYTES);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return `data:${type};base64,${btoa(binary)}`;
  } catch {
    return '';
  }
}
