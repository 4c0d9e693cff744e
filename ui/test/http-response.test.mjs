import assert from 'node:assert/strict';
import { test } from 'node:test';

import { networkError, shapeResponse } from '../lib/http-response.js';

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
});

test('reports a transport failure as a TypeError beginning "Failed to fetch"', () => {
  const error = networkError('Could not resolve host: nowhere');
  assert.ok(error instanceof TypeError);
  assert.equal(error.message, 'Failed to fetch: Could not resolve host: nowhere');
  assert.equal(networkError(new Error('timed out')).message, 'Failed to fetch: timed out');
});
