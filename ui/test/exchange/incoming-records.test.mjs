import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { CHECKED_AT_ONCE, checkBookmark, checkHighlight, checkSavedItem, checkedRecords, checkedRecordsInSlices, reasonsText } from '../../lib/exchange/incoming-records.js';

const HIGHLIGHT = {
  id: 1_700_000_000_000, bookKey: '0123456789abcdef', text: 'A passage', color: 'teal', page: 3, epubHref: 'ch1.xhtml',
  note: 'why', tags: ['a', 'b'], ts: '2026-01-02T03:04:05.000Z', occurrence: 0,
};
const BOOKMARK = { id: 'b-1', bookKey: 'k', label: 'Intro', page: 1, fileType: 'epub', epubHref: null, ts: '2026-01-02T03:04:05.000Z' };

// A value nested this deep: writing it out as JSON overflows the engine's stack.
function deep(levels) {
  let value = [];
  for (let i = 0; i < levels; i += 1) value = [value];
  return value;
}

const n = (count, char = 'x') => char.repeat(count);

describe('checking an incoming highlight', () => {
  // field, a value at its bound (passes), one past it or of the wrong kind (fails), the reason.
  const bounds = [
    ['id', n(64), n(65), "a highlight's id is not a text of 1 to 64 characters"],
    ['id', -5, Infinity, "a highlight's id is not a finite number"],
    ['id', 7, '', "a highlight's id is not a text of 1 to 64 characters"],
    ['id', 7, { n: 1 }, "a highlight's id is neither a number nor a text"],
    ['bookKey', n(255), n(256), "a highlight's bookKey is longer than 255 characters"],
    ['bookKey', 'k', '', "a highlight's bookKey is empty"],
    ['text', n(100_000), n(100_001), "a highlight's text is longer than 100,000 characters"],
    ['text', '', 12, "a highlight's text is not a text"],
    ['note', n(100_000), n(100_001), "a highlight's note is longer than 100,000 characters"],
    ['color', 'blue', 'purple', "a highlight's color is not one of yellow, teal, rose, blue"],
    ['page', 1, 0, "a highlight's page is not a whole number from 1"],
    ['page', 1, 2.5, "a highlight's page is not a whole number from 1"],
    ['page', 1, '3', "a highlight's page is not a whole number from 1"],
    ['epubHref', n(2_048), n(2_049), "a highlight's epubHref is longer than 2,048 characters"],
    ['epubHref', null, 5, "a highlight's epubHref is not a text"],
    ['tags', Array(100).fill(n(30)), Array(101).fill('t'), "a highlight's tags holds more than 100 tags"],
    ['tags', [], [n(31)], "a highlight's tags holds a tag that is not a text of 1 to 30 characters"],
    ['tags', ['t'], ['t', 3], "a highlight's tags holds a tag that is not a text of 1 to 30 characters"],
    ['tags', ['t'], 'one', "a highlight's tags is not a list"],
    ['ts', '2026-01-02T03:04:05Z', 'yesterday', "a highlight's ts is not a time"],
    ['ts', '2026-01-02T03:04:05Z', 1_700_000_000_000, "a highlight's ts is not a time"],
    ['occurrence', 0, -1, "a highlight's occurrence is not a whole number from 0"],
    ['occurrence', null, 1.5, "a highlight's occurrence is not a whole number from 0"],
    ['_integratedFrom', n(1_024), n(1_025), "a highlight's _integratedFrom is longer than 1,024 characters"],
  ];
  for (const [field, good, bad, reason] of bounds) {
    it(`${field}: ${String(good).slice(0, 12)} passes, ${String(bad).slice(0, 12)} fails`, () => {
      assert.deepEqual(checkHighlight({ ...HIGHLIGHT, [field]: good }).record?.[field], good);
      assert.deepEqual(checkHighlight({ ...HIGHLIGHT, [field]: bad }), { reason });
    });
  }

  it('keeps a whole record as it is, in the record\'s field order', () => {
    assert.deepEqual(Object.keys(checkHighlight({ ...HIGHLIGHT }).record), Object.keys(HIGHLIGHT));
  });

  it('needs an id, a text and a page; the other fields may be missing or null', () => {
    for (const field of ['id', 'text', 'page']) {
      const { [field]: gone, ...rest } = HIGHLIGHT;
      assert.deepEqual(checkHighlight(rest), { reason: `a highlight's ${field} is missing` });
      assert.deepEqual(checkHighlight({ ...HIGHLIGHT, [field]: null }), { reason: `a highlight's ${field} is missing` });
    }
    const bare = checkHighlight({ id: 1, text: 't', page: 1, bookKey: null, color: null, tags: null, epubHref: null }).record;
    assert.deepEqual(bare, { id: 1, text: 't', page: 1, epubHref: null });
  });

  it('fails a field nested 100,000 levels deep at once, without walking into it', () => {
    const value = deep(100_000);
    assert.throws(() => JSON.stringify(value), RangeError);
    for (const field of ['id', 'text', 'note', 'tags', 'bookKey', 'epubHref', 'ts']) {
      assert.match(checkHighlight({ ...HIGHLIGHT, [field]: value }).reason, new RegExp(`^a highlight's ${field} `));
    }
    assert.deepEqual(checkHighlight({ ...HIGHLIGHT, extra: value }).record, HIGHLIGHT);
  });

  it('drops unknown fields, "__proto__" included, and leaves the prototype alone', () => {
    const hostile = JSON.parse(`{"id":1,"text":"t","page":1,"__proto__":{"polluted":true},"constructor":{"x":1},"shelf":"x"}`);
    const { record } = checkHighlight(hostile);
    assert.deepEqual(Object.keys(record), ['id', 'text', 'page']);
    assert.equal(Object.getPrototypeOf(record), Object.prototype);
    assert.equal({}.polluted, undefined);
    assert.equal(record.polluted, undefined);
  });

  it('copies its tag list, so the record holds no array of the document\'s', () => {
    const tags = ['a'];
    assert.notEqual(checkHighlight({ ...HIGHLIGHT, tags }).record.tags, tags);
  });

  it('refuses what is not a record', () => {
    for (const value of [null, 'text', 5, [HIGHLIGHT], deep(10)]) assert.deepEqual(checkHighlight(value), { reason: 'a highlight is not a record' });
  });
});

describe('checking an incoming bookmark and Saved item', () => {
  const cases = [
    ['a whole bookmark passes', checkBookmark, BOOKMARK, BOOKMARK],
    ['a bookmark without a page fails', checkBookmark, { id: 1 }, "a bookmark's page is missing"],
    ['a label past 100,000 characters fails', checkBookmark, { ...BOOKMARK, label: n(100_001) }, "a bookmark's label is longer than 100,000 characters"],
    ['an unknown file type fails', checkBookmark, { ...BOOKMARK, fileType: 'exe' }, "a bookmark's fileType is not one of pdf, epub, txt, docx, mobi, fb2, cbz, html, md"],
    ['a bundle is no book type', checkBookmark, { ...BOOKMARK, fileType: 'orvl' }, "a bookmark's fileType is not one of pdf, epub, txt, docx, mobi, fb2, cbz, html, md"],
    ['a deep label fails', checkBookmark, { ...BOOKMARK, label: deep(100_000) }, "a bookmark's label is not a text"],
    ['a bookmark\'s unknown fields are dropped', checkBookmark, { id: 1, page: 2, note: 'x', tags: deep(100_000) }, { id: 1, page: 2 }],
    ['a Saved item passes with its fields', checkSavedItem, { source: 'gutenberg', id: 'gb-1', title: 'T', authors: ['A, B'], year: 1850, url: 'https://x/1.epub', cover: null, savedAt: 5 },
      { source: 'gutenberg', id: 'gb-1', title: 'T', authors: ['A, B'], year: 1850, url: 'https://x/1.epub', cover: null, savedAt: 5 }],
    ['a Saved item needs its source', checkSavedItem, { id: 'gb-1' }, "a Saved item's source is missing"],
    ['a deep list of authors fails', checkSavedItem, { source: 'arxiv', authors: deep(100_000) }, "a Saved item's authors holds a name that is not a text of at most 1,024 characters"],
    ['an address past 2,048 characters fails', checkSavedItem, { source: 'arxiv', pdfUrl: n(2_049) }, "a Saved item's pdfUrl is longer than 2,048 characters"],
  ];
  for (const [name, check, value, expected] of cases) {
    it(name, () => assert.deepEqual(check(value), typeof expected === 'string' ? { reason: expected } : { record: expected }));
  }
});

describe('checking a list of incoming records', () => {
  it('keeps the records that pass, in order, and gives a reason for each that does not', () => {
    const { records, refused } = checkedRecords([{ id: 2, text: 'b', page: 1 }, 'junk', { id: 3, text: 'c', page: 0 }, { id: 4, text: 'd', page: 2 }], checkHighlight);
    assert.deepEqual(records.map((r) => r.id), [2, 4]);
    assert.deepEqual(refused, ['a highlight is not a record', "a highlight's page is not a whole number from 1"]);
  });

  it('reads anything but a list as no records', () => {
    for (const value of [undefined, null, {}, 'x', deep(5)[0][0]]) assert.deepEqual(checkedRecords(value, checkHighlight).records.length, 0);
  });

  it('checks a long list in slices, with a pause between them, to the same answer', async () => {
    const list = Array.from({ length: 4_503 }, (_, i) => (i % 1_000 === 7 ? 'junk' : { id: i, page: 1 + i }));
    let pauses = 0;
    const sliced = await checkedRecordsInSlices(list, checkBookmark, async () => { pauses += 1; }, 4_502);
    assert.deepEqual(sliced, checkedRecords(list, checkBookmark, 4_502));
    assert.deepEqual([pauses, sliced.records.length, sliced.refused.at(-1)], [Math.ceil(4_502 / CHECKED_AT_ONCE) - 1, 4_497, 'a list holds more than 4,502 records']);
  });

  it('tells the first few distinct reasons', () => {
    assert.equal(reasonsText(['a', 'b', 'a', 'c', 'd', 'e']), 'a; b; c; and 2 more');
    assert.equal(reasonsText(['a', 'a']), 'a');
  });
});
