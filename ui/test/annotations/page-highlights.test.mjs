import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { highlightsForPage } from '../../lib/annotations/page-highlights.js';

const HIGHLIGHTS = [
  { id: 1, bookKey: 'k1', page: 3, text: 'lantern' },
  { id: 2, bookKey: 'k2', page: 3, text: 'tide pools' },
  { id: 3, page: 3, text: 'no book key' },
  { id: 4, bookKey: 'k1', text: 'no page at all' },
  { id: 5, bookKey: 'k1', page: 4, text: 'another page' },
  { id: 6, bookKey: 'k1', page: 3, text: 'ab' },
  { id: 7, bookKey: '', page: '', text: 'empty key and page' },
  { id: 8, bookKey: 'k1', page: '3', text: 'page as text' },
];

describe('highlightsForPage', () => {
  it('takes the book\'s highlights of the page, those without book or page, and none under 3 characters', () => {
    const cases = [
      ['k1', 3, [1, 3, 4, 7, 8]],
      ['k2', 3, [2, 3, 7]],
      ['k1', 4, [4, 5, 7]],
      [null, 3, [1, 2, 3, 4, 7, 8]],
      ['k1', null, [1, 3, 4, 5, 7, 8]],
      ['k3', 9, [7]],
    ];
    for (const [key, page, ids] of cases) {
      assert.deepEqual(highlightsForPage(HIGHLIGHTS, key, page).map((h) => h.id), ids, `key ${key}, page ${page}`);
    }
  });

  it('paints nothing from no list', () => {
    assert.deepEqual(highlightsForPage(undefined, 'k1', 1), []);
  });
});
