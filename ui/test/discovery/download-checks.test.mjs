import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  DownloadRefused, MAX_BOOK_BYTES, MAX_LISTING_BYTES, checkBookBytes, fetchBook, fetchCoverDataUrl, fetchListing, readBounded,
} from '../../lib/discovery/download-checks.js';

const enc = (text) => new TextEncoder().encode(text);
const ZIP = new Uint8Array([0x50, 0x4b, 0x03, 0x04, 1, 2, 3]);

test('bytes must match the format they are opened as', () => {
  const cases = [
    ['pdf', enc('%PDF-1.7\n'), 'application/pdf', null],
    ['pdf', enc(`${' '.repeat(1000)}%PDF-1.4`), 'application/pdf', null],
    ['pdf', enc(`${' '.repeat(1020)}%PDF-1.4`), 'application/pdf', 'not a PDF (application/pdf)'],
    ['pdf', enc('<html>paywall</html>'), 'text/html', 'not a PDF (text/html)'],
    ['epub', ZIP, 'application/epub+zip', null],
    ['epub', enc('<html></html>'), 'text/html', 'not an EPUB (text/html)'],
    ['txt', enc('It is a truth'), 'text/plain', null],
    ['txt', enc('It is a truth'), 'text/html', 'not plain text (text/html)'],
    ['txt', new Uint8Array([65, 0, 66]), 'text/plain', 'not plain text (NUL bytes)'],
  ];
  for (const [format, bytes, type, refusal] of cases) {
    if (refusal) assert.throws(() => checkBookBytes(format, bytes, type), { message: refusal });
    else checkBookBytes(format, bytes, type);
  }
});

const streamOf = (chunks) => new ReadableStream({ pull(c) { if (chunks.length) c.enqueue(chunks.shift()); else c.close(); } });

test('the size bound holds before and while the body is read', async () => {
  let pulled = false;
  const declared = new Response(new ReadableStream({ pull() { pulled = true; } }, { highWaterMark: 0 }), { headers: { 'content-length': String(MAX_BOOK_BYTES + 1) } });
  await assert.rejects(readBounded(declared, MAX_BOOK_BYTES), DownloadRefused);
  assert.equal(pulled, false, 'an oversized declared body is never read');
  let cancelled = false;
  const chunks = [new Uint8Array(6), new Uint8Array(6), new Uint8Array(6)];
  const body = new ReadableStream({ pull(c) { c.enqueue(chunks.shift() ?? new Uint8Array(1)); }, cancel() { cancelled = true; } });
  await assert.rejects(readBounded(new Response(body), 10), /too large/);
  assert.ok(cancelled, 'reading stops once the bound is passed');
  assert.deepEqual(await readBounded(new Response(streamOf([enc('ab'), enc('c')])), 10), enc('abc'));
});

test('fetchBook refuses other schemes, failed answers and wrong bytes', async () => {
  const answer = (status, bytes, type) => async () => new Response(bytes, { status, headers: { 'content-type': type } });
  const cases = [
    ['file:///etc/passwd', 'pdf', answer(200, enc('%PDF-'), 'application/pdf'), /not an http\(s\) address/],
    ['http://127.0.0.2/x.pdf', 'pdf', answer(200, enc('<html>'), 'text/html; charset=utf-8'), /^not a PDF \(text\/html\)$/],
    ['http://127.0.0.2/x.epub', 'epub', answer(404, enc('gone'), 'text/plain'), /^HTTP 404 from Gutenberg$/],
  ];
  for (const [address, format, fetch, refusal] of cases) {
    await assert.rejects(fetchBook(address, format, { fetch, failureSuffix: ' from Gutenberg' }), { message: refusal });
  }
  assert.deepEqual(await fetchBook('https://127.0.0.2/x.epub', 'epub', { fetch: answer(200, ZIP, 'application/epub+zip') }), ZIP);
});

test('a cover is a small image or nothing, fetched under the outside-address rule', async () => {
  const SERVICE = 'http://127.0.0.2:8080/api';
  const asked = [];
  const answer = (type, bytes = new Uint8Array([0xff, 0xd8, 0xff])) => async (url, init) => {
    asked.push([url, init]);
    return new Response(bytes, { headers: { 'content-type': type } });
  };
  const cover = (address, fetch) => fetchCoverDataUrl(address, { fetch, serviceBase: SERVICE });
  assert.equal(await cover('http://127.0.0.2:8080/c.jpg', answer('image/jpeg')), 'data:image/jpeg;base64,/9j/');
  assert.deepEqual(asked.at(-1), ['http://127.0.0.2:8080/c.jpg', { addressRule: 'public', trustedHost: '127.0.0.2' }]);
  assert.equal(await cover('http://127.0.0.2/c.jpg', answer('text/html')), '');
  assert.equal(await cover('http://127.0.0.2/c.jpg', answer('image/jpeg', new Uint8Array(2 * 1048576 + 1))), '');
  const count = asked.length;
  for (const refused of ['javascript:alert(1)', 'http://127.0.0.3/c.jpg', 'https://10.0.0.8/c.jpg', 'http://covers.example/c.jpg']) {
    assert.equal(await cover(refused, answer('image/jpeg')), '', refused);
  }
  assert.equal(asked.length, count, 'nothing refused was fetched');
});

test('a listing is read to its size limit and its time limit, and a newer one cancels it', async () => {
  const big = new Uint8Array(MAX_LISTING_BYTES + 1);
  await assert.rejects(fetchListing('http://127.0.0.2/l', { fetch: async () => new Response(big) }),
    { message: `the answer is too large (more than ${MAX_LISTING_BYTES} bytes)` });
  assert.equal(await fetchListing('http://127.0.0.2/l', { fetch: async () => new Response('{"count":0}') }), '{"count":0}');
  await assert.rejects(fetchListing('http://127.0.0.2/l', { fetch: async () => new Response('', { status: 503 }), failure: (s) => new Error(`down ${s}`) }),
    { message: 'down 503' });

  // A body that drips without end: the time limit ends it, and the request is aborted.
  const endless = (seen) => async (url, { signal }) => {
    seen.signal = signal;
    return new Response(new ReadableStream({
      pull: (c) => new Promise((resolve, reject) => {
        const drip = setTimeout(() => { c.enqueue(new Uint8Array(1)); resolve(); }, 5);
        signal.addEventListener('abort', () => {
          clearTimeout(drip);
          reject(signal.reason);
        });
      }),
    }));
  };
  const timed = {};
  await assert.rejects(fetchListing('http://127.0.0.2/l', { fetch: endless(timed), timeLimitMs: 50 }), { message: 'no answer within 1 s' });
  assert.equal(timed.signal.aborted, true);
  const cancelled = {};
  const controller = new AbortController();
  const pending = fetchListing('http://127.0.0.2/l', { fetch: endless(cancelled), signal: controller.signal });
  setTimeout(() => controller.abort(), 20);
  await assert.rejects(pending, { name: 'AbortError' });
  assert.equal(cancelled.signal.aborted, true);
});
