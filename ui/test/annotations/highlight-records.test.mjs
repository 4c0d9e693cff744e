import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  bookmarksForBook, colorKeyOf, createIdSource, highlightsForBook, makeBookmarkRecord, makeHighlightRecord,
} from '../../lib/annotations/highlight-records.js';

const TIME = new Date(Date.UTC(2024, 4, 6, 7, 8, 9, 45));

describe('which records belong to the open book', () => {
  const keyless = { id: 1 };
  const empty = { id: 2, bookKey: '' };
  const mine = { id: 3, bookKey: 'abc123' };
  const other = { id: 4, bookKey: 'zzz999' };
  const unknown = { id: 5, bookKey: 'unknown' };
  const all = [keyless, empty, mine, other, unknown];

  it('counts a highlight without a key for every book, and every highlight while the book has no key', () => {
    const cases = [
      ['the open book has a key', 'abc123', [keyless, empty, mine]],
      ['another book', 'zzz999', [keyless, empty, other]],
      ['no book open', null, all],
      ['an open book without a key', '', all],
      ['a key nothing was made under', 'fresh', [keyless, empty]],
    ];
    for (const [name, key, expected] of cases) assert.deepEqual(highlightsForBook(all, key), expected, name);
  });

  it('shows a bookmark only under the very key it was made with', () => {
    const cases = [
      ['the open book', 'abc123', [mine]],
      ['no book open: even keyless and "unknown" bookmarks stay hidden', null, []],
      ['a book that has no key', '', []],
      ['records made while no key existed', 'unknown', [unknown]],
    ];
    for (const [name, key, expected] of cases) assert.deepEqual(bookmarksForBook(all, key), expected, name);
  });

  it('answers nothing for lists that are missing', () => {
    assert.deepEqual(highlightsForBook(undefined, 'k'), []);
    assert.deepEqual(bookmarksForBook(null, 'k'), []);
  });
});

describe('record ids', () => {
  it('never repeats an id, even for records made within one millisecond or after the clock went back', () => {
    const clock = [1000, 1000, 1000, 999, 1005];
    const nextId = createIdSource(() => clock.shift());
    assert.deepEqual([nextId(), nextId(), nextId(), nextId(), nextId()], [1000, 1001, 1002, 1003, 1005]);
  });

  it('passes over ids that stored records already hold', () => {
    const stored = new Set([2000, 2001, 2003]);
    const nextId = createIdSource(() => 2000);
    assert.deepEqual([nextId((id) => stored.has(id)), nextId((id) => stored.has(id))], [2002, 2003 + 1]);
  });
});

describe('the records as they are stored', () => {
  it('makes a highlight with its fields in their order, the text and note trimmed, the time in ISO form', () => {
    const record = makeHighlightRecord({
      id: 1714979289045, bookKey: 'abc123', text: '  the lamp room \n', color: 'teal', page: 5,
      epubHref: 'Text/s05.xhtml', note: '  watch the reef  ', occurrence: 1, time: TIME,
    });
    assert.deepEqual(Object.entries(record), [
      ['id', 1714979289045], ['bookKey', 'abc123'], ['text', 'the lamp room'], ['color', 'teal'], ['page', 5],
      ['epubHref', 'Text/s05.xhtml'], ['note', 'watch the reef'], ['tags', []], ['ts', '2024-05-06T07:08:09.045Z'],
      ['occurrence', 1],
    ]);
  });

  it('fills a plain highlight made without a key, a place or an occurrence', () => {
    const record = makeHighlightRecord({ id: 7, bookKey: null, text: 'green light', color: 'blue', page: 2, time: TIME });
    assert.deepEqual(
      { bookKey: record.bookKey, epubHref: record.epubHref, note: record.note, tags: record.tags, occurrence: record.occurrence },
      { bookKey: 'unknown', epubHref: null, note: '', tags: [], occurrence: null },
    );
    for (const bad of [-1, 1.5, '2', NaN]) {
      assert.equal(makeHighlightRecord({ id: 8, text: 'abc', page: 1, occurrence: bad, time: TIME }).occurrence, null, String(bad));
    }
  });

  it('shows and stores a missing or unknown colour as yellow', () => {
    for (const [color, expected] of [['rose', 'rose'], [undefined, 'yellow'], ['purple', 'yellow'], ['constructor', 'yellow']]) {
      assert.equal(colorKeyOf(color), expected, String(color));
    }
  });

  it('makes a bookmark whose blank name becomes "Page n" of the page the dialog opened on', () => {
    const base = { id: 9, bookKey: 'abc123', page: 12, fileType: 'pdf', time: TIME };
    const cases = [
      ['a typed name', { label: '  Storm night ' }, 'Storm night'],
      ['blanks only', { label: '   ', defaultLabel: 'Page 11' }, 'Page 11'],
      ['nothing typed, no default given', { label: '' }, 'Page 12'],
    ];
    for (const [name, fields, label] of cases) {
      assert.equal(makeBookmarkRecord({ ...base, ...fields }).label, label, name);
    }
    assert.deepEqual(Object.entries(makeBookmarkRecord({ ...base, label: 'x', bookKey: '', fileType: null })), [
      ['id', 9], ['bookKey', 'unknown'], ['label', 'x'], ['page', 12], ['fileType', null], ['epubHref', null],
      ['ts', '2024-05-06T07:08:09.045Z'],
    ]);
  });
});
