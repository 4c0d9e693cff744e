import assert from 'node:assert/strict';
import { test } from 'node:test';

import { hasNullBody, networkError, shapeResponse } from '../../lib/library/http-response.js';

const body = () => new Blob(['hello']).stream();

test('shapes status, text, headers, final address and body', async () => {
  const response = shapeResponse(
    { status: 201, statusText: 'Created', url: 'https://x.example/final', headers: [['Content-Type', 'text/plain'], ['X-A', '1']] },
    body(),
  );
  assert.equal(response.status, 201);
  assert.equal(response.ok, true);
  assert.equal(response.statusText, 'Created');
  assert.equal(response.url, 'https://x.example/final');
  assert.equal(response.headers.get('x-a'), '1');
  assert.equal(await response.text(), 'hello');
});

test('gives 101, 103, 204, 205 and 304 no body, even when the statuses cannot be constructed', async () => {
  for (const status of [101, 103, 204, 205, 304]) {
    const response = shapeResponse({ status, statusText: '', url: 'https://x.example/', headers: [] }, body());
    assert.equal(response.status, status);
    assert.equal(response.body, null, String(status));
    assert.equal(await response.text(), '');
  }
  assert.equal(shapeResponse({ status: 101, headers: [] }, null).ok, false);
  const nullBodies = [[200, 'HEAD', true], [204, 'GET', true], [304, 'POST', true], [200, 'GET', false], [404, 'DELETE', false]];
  for (const [status, method, expected] of nullBodies) assert.equal(hasNullBody(status, method), expected, `${method} ${status}`);
});

// The host gives each byte of a head as one character: the bytes of a raw UTF-8 name, read back.
const bytesAsText = (text) => new TextDecoder().decode(Uint8Array.from(text, (character) => character.charCodeAt(0)));

test('keeps every byte of the head as one character and leaves out only the headers that cannot be held', () => {
  const utf8Name = 'attachment; filename="\u00e6\u009b\u00b8.epub"';
  const response = shapeResponse(
    {
      status: 200,
      statusText: 'Tr\u00c3\u00a8s bien',
      url: 'https://x.example/book',
      headers: [
        ['Content-Disposition', utf8Name],
        ['X-Latin', 'caf\u00e9'],
        ['Bad Name', 'not a token'],
        ['X-Nul', 'a\u0000b'],
        ['X-Wide', '\u66f8'],
        ['X-Last', 'kept'],
      ],
    },
    body(),
  );
  assert.equal(response.headers.get('content-disposition'), utf8Name);
  assert.equal(bytesAsText(response.headers.get('content-disposition')), 'attachment; filename="書.epub"');
  assert.equal(response.headers.get('x-latin'), 'caf\u00e9');
  assert.deepEqual([...response.headers.keys()], ['content-disposition', 'x-last', 'x-latin']);
  assert.equal(bytesAsText(response.statusText), 'Très bien');

  const cases = [
    ['Tab\tand spaces', 'Tab\tand spaces'],
    ['Control\u0001s\u007f out', 'Controls out'],
    ['wide \u66f8 out', 'wide  out'],
    [undefined, ''],
  ];
  for (const [statusText, expected] of cases) {
    assert.equal(shapeResponse({ status: 200, statusText, headers: [] }, null).statusText, expected, JSON.stringify(statusText));
  }
});

test('reports a transport failure as a TypeError beginning "Failed to fetch"', () => {
  const error = networkError('Could not resolve host: nowhere');
  assert.ok(error instanceof TypeError);
  assert.equal(error.message, 'Failed to fetch: Could not resolve host: nowhere');
  assert.equal(networkError(new Error('timed out')).message, 'Failed to fetch: timed out');
});
