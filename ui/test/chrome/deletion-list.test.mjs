import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { MAX_DELETIONS_PER_KIND, deletionsText, isDeleted, readDeletions, recordKey, withDeleted } from '../../lib/chrome/deletion-list.js';

describe('the list of what was deleted here', () => {
  it('keeps each key with its time per kind, and reads back what it wrote', () => {
    let list = withDeleted(readDeletions(null), 'highlights', [recordKey({ id: 5 }), recordKey({ id: '5' })], 100);
    list = withDeleted(list, 'books', ['a_pdf_1'], 200);
    const again = readDeletions(deletionsText(list));
    assert.deepEqual([...again.get('highlights')], [['number:5', 100], ['string:5', 100]]);
    assert.deepEqual([isDeleted(again, 'books', 'a_pdf_1'), isDeleted(again, 'saved', 'a_pdf_1'), isDeleted(again, 'highlights', 'number:6')], [true, false, false]);
  });

  it('reads anything unreadable as no deletions, and keys such as "__proto__" as plain keys', () => {
    for (const text of ['', '{broken', '[1]', 'null', '{"books":{"a":1}}', '{"books":[["a","later"],[5,1],"x"]}']) {
      assert.equal(readDeletions(text).get('books').size, 0, text);
    }
    const list = readDeletions(deletionsText(withDeleted(readDeletions(''), 'saved', ['__proto__', 'constructor'], 1)));
    assert.deepEqual([isDeleted(list, 'saved', '__proto__'), isDeleted(list, 'saved', 'toString')], [true, false]);
  });

  it('forgets the oldest deletions beyond the cap, and a key deleted again counts as newest', () => {
    const keys = Array.from({ length: MAX_DELETIONS_PER_KIND }, (_, i) => `k${i}`);
    let list = withDeleted(readDeletions(''), 'bookmarks', keys, 1);
    list = withDeleted(list, 'bookmarks', ['k0'], 2);
    list = withDeleted(list, 'bookmarks', ['new'], 3);
    assert.equal(list.get('bookmarks').size, MAX_DELETIONS_PER_KIND);
    assert.deepEqual([isDeleted(list, 'bookmarks', 'k0'), isDeleted(list, 'bookmarks', 'k1'), isDeleted(list, 'bookmarks', 'new')], [true, false, true]);
  });

  it('refuses a kind it does not keep', () => {
    assert.throws(() => withDeleted(readDeletions(''), 'tags', ['t'], 1), /no deletion list for "tags"/);
  });
});
