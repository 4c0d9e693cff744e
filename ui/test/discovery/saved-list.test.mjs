import assert from 'node:assert/strict';
import { test } from 'node:test';

import { readlistKey } from '../../lib/discovery/reading-list-key.js';
import { badgeText, newestFirst, savedItemAddress, toggleInList } from '../../lib/discovery/saved-list.js';

test('a heart pressed twice leaves the list as it was; same key, same item', () => {
  const paper = { source: 'arxiv', id: '2401.1', title: 'A' };
  const once = toggleInList([], paper, 5);
  assert.equal(once.saved, true);
  assert.equal(once.list[0].savedAt, 5);
  assert.deepEqual(toggleInList(once.list, { ...paper, title: 'other card' }, 6), { list: [], saved: false });
  const a = { source: 'gutenberg', id: null, url: 'http://c/1.epub', title: 'x' };
  const b = { source: 'gutenberg', id: null, url: 'http://c/1.epub', title: 'y' };
  assert.equal(readlistKey(a), readlistKey(b));
  assert.equal(readlistKey({ source: 'arxiv', id: 'x'.repeat(300) }).length, 'arxiv:'.length + 200);
});

test('the badge counts saved items and want books, empty at zero', () => {
  for (const [saved, want, text] of [[3, 2, '5'], [0, 2, '2'], [0, 0, '']]) assert.equal(badgeText(saved, want), text);
});

test('saved items are drawn newest first and open their first address', () => {
  assert.deepEqual(newestFirst([{ savedAt: 1 }, { savedAt: 3 }, { savedAt: 2 }]).map((i) => i.savedAt), [3, 2, 1]);
  assert.equal(savedItemAddress({ pdfUrl: '', url: 'u', absUrl: 'a' }), 'u');
  assert.equal(savedItemAddress({}), '');
});
