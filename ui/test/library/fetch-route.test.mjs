import assert from 'node:assert/strict';
import { test } from 'node:test';

import { requestAddress, routesThroughHost } from '../../lib/library/fetch-route.js';

test('sends outside http(s) addresses through the host and keeps local ones with the page', () => {
  const cases = [
    ['https://export.example.org/api/query?x=1', true],
    ['HTTP://Catalogue.Example/books', true],
    ['http://127.0.0.2:8080/fake', true],
    ['http://LOCALHOST:5173/x', false],
    ['http://localhost', false],
    ['https://localhost/', false],
    ['http://127.0.0.1:9000/callback', false],
    ['http://localhostile.example/x', true],
    ['http://127.0.0.10/x', true],
    ['http://app/index.html', true],
    ['/index.html', false],
    ['assets/main.js', false],
    ['orvel://app/index.html', false],
    ['blob:orvel://app/1-2-3', false],
    ['data:text/plain,hi', false],
    ['', false],
    ['ftp://example.org/file', false],
  ];
  for (const [address, expected] of cases) assert.equal(routesThroughHost(address), expected, address);
});

test('takes the address from text, a Request-like object or a URL', () => {
  assert.equal(requestAddress('https://a.example/'), 'https://a.example/');
  assert.equal(requestAddress({ url: 'https://b.example/' }), 'https://b.example/');
  assert.equal(requestAddress(new URL('https://c.example/x')), 'https://c.example/x');
  assert.equal(requestAddress(undefined), '');
  assert.equal(requestAddress({ url: 42 }), '');
});
