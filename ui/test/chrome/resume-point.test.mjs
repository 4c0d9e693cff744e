import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { parseResumePoint, reopenPlan, restartReasonOf, resumePointOf } from '../../lib/chrome/resume-point.js';

const BOOK = { fileName: 'Long Road.txt', libId: 'lib-1', path: '/home/r/Long Road.txt', page: 7, title: 'Long Road' };

describe('the resume point', () => {
  it('is none while no book is open, and keeps only well-formed fields', () => {
    const cases = [
      [{ ...BOOK, fileName: '' }, null],
      [{ ...BOOK, fileName: undefined }, null],
      [{ ...BOOK, fileName: 'x'.repeat(1025) }, null],
      [BOOK, BOOK],
      [{ ...BOOK, libId: null, path: undefined }, { ...BOOK, libId: null, path: null }],
      [{ ...BOOK, libId: 5, path: ['/etc'] }, { ...BOOK, libId: null, path: null }],
      [{ ...BOOK, path: `/${'p'.repeat(4096)}` }, { ...BOOK, path: null }],
      [{ ...BOOK, title: '' }, { ...BOOK, title: BOOK.fileName }],
      // A page that is no page number reads as the first page.
      [{ ...BOOK, page: 0 }, { ...BOOK, page: 1 }],
      [{ ...BOOK, page: 2.5 }, { ...BOOK, page: 1 }],
      [{ ...BOOK, page: '7' }, { ...BOOK, page: 1 }],
      [{ ...BOOK, page: 1_000_001 }, { ...BOOK, page: 1 }],
    ];
    for (const [fields, expected] of cases) assert.deepEqual(resumePointOf(fields), expected, JSON.stringify(fields));
  });

  it('reads back what it stored and nothing else', () => {
    assert.deepEqual(parseResumePoint(JSON.stringify(BOOK)), BOOK);
    for (const text of [null, undefined, '', '{', '[]', 'null', '"text"', '5', JSON.stringify({ page: 3 })]) {
      assert.equal(parseResumePoint(text), null, String(text));
    }
    // Unknown fields are left behind, a prototype key included.
    const point = parseResumePoint(`{"__proto__":{"polluted":1},"fileName":"a.pdf","extra":1}`);
    assert.deepEqual(point, { fileName: 'a.pdf', libId: null, path: null, page: 1, title: 'a.pdf' });
    assert.equal({}.polluted, undefined);
  });
});

describe('the restart reason', () => {
  it('is read from the page address, only for the reasons the window names', () => {
    const cases = [
      ['?restarted=crashed', 'crashed'],
      ['?restarted=memory', 'memory'],
      ['restarted=ended&x=1', 'ended'],
      ['', null],
      ['?restarted=', null],
      ['?restarted=other', null],
      ['?reason=crashed', null],
      [undefined, null],
    ];
    for (const [search, reason] of cases) assert.equal(restartReasonOf(search), reason, String(search));
  });
});

describe('the reopen plan', () => {
  it('opens from the library what it stores, reads a known path again, else asks or gives up', () => {
    const located = { id: 'lib-1', _diskStored: false };
    const stored = { id: 'lib-1', _diskStored: true };
    const cases = [
      [null, null, 'none'],
      [BOOK, stored, 'stored'],
      [{ ...BOOK, path: null }, stored, 'stored'],
      [BOOK, located, 'path'],
      [BOOK, null, 'path'],
      [{ ...BOOK, path: null }, located, 'library'],
      [{ ...BOOK, path: null, libId: null }, null, 'none'],
    ];
    for (const [point, record, plan] of cases) assert.equal(reopenPlan(point, record), plan, JSON.stringify([point, record]));
  });
});
