import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  MAX_HITS, contextPieces, findMatches, hitContext, lowerCaseIndex, occurrenceOfHit, offsetOfOccurrence, pageFinder, pdfPageOf,
  resultCountText, searchIndex, sectionOfOffset, textPageOf,
} from '../../lib/annotations/book-search.js';

const positions = (text, query, limit) => findMatches(lowerCaseIndex(text), query, limit).map((span) => span.start);

describe('finding hits in the book text', () => {
  it('finds hits from the start, without overlap, in any case', () => {
    assert.deepEqual(positions('aaaa', 'aa'), [0, 2]);
    assert.deepEqual(positions('Cat cat CAT', 'cAt'), [0, 4, 8]);
    assert.deepEqual(positions('nothing here', 'absent'), []);
  });

  it('stops at 100 hits of a query that occurs 150 times', () => {
    const hits = searchIndex(lowerCaseIndex('word '.repeat(150)), 'word');
    assert.equal(hits.length, MAX_HITS);
    assert.equal(resultCountText(hits.length), '100 results found');
  });

  it('gives offsets of the raw text where lower-casing lengthens it', () => {
    // "İ" lower-cases to two code units; every later offset would drift by one without the map.
    const text = 'İİ stanbul and the word here';
    const index = lowerCaseIndex(text);
    assert.notEqual(index.lower.length, text.length);
    const [hit] = searchIndex(index, 'word');
    assert.equal(hit.pos, text.indexOf('word'));
    assert.match(hit.ctx, /word here$/);
    // A query with the dotted capital finds it, and a span ending inside its lowered form takes it whole.
    assert.deepEqual(findMatches(index, 'İİ'), [{ start: 0, end: 2 }]);
    assert.deepEqual(findMatches(index, 'i'), [{ start: 0, end: 1 }, { start: 1, end: 2 }]);
  });

  it('keeps the index of a text whose lower case is as long as it', () => {
    assert.equal(lowerCaseIndex('Plain Text').rawAt, null);
  });

  it('cuts contexts 60 characters each side, at the text start, with line breaks as spaces', () => {
    const text = `${'x'.repeat(100)}line one\nline\r\ntwo${'y'.repeat(100)}`;
    const start = text.indexOf('one');
    assert.equal(hitContext(text, start, start + 3), text.slice(start - 60, start + 63).replace(/\r\n|\n/g, ' '));
    const [first] = searchIndex(lowerCaseIndex('Opening words of the book'), 'words');
    assert.equal(first.ctx, 'Opening words of the book');
  });
});

describe('the page of a hit', () => {
  const offsets = [0, 100, 200, 300, 400, 500, 600, 700];
  it('finds the PDF page by its start offset', () => {
    for (const [pos, page] of [[600, 7], [599, 6], [0, 1], [5000, 8], [150, 2]]) {
      assert.equal(pdfPageOf(offsets, pos), page, `offset ${pos}`);
    }
  });

  it('takes text pages as equal shares of the text', () => {
    assert.equal(textPageOf(0, 4000, 40), 1);
    assert.equal(textPageOf(3999, 4000, 40), 40);
  });

  it('uses the PDF offsets, else the text pages, else no page', () => {
    assert.equal(pageFinder({ pdfPageOffsets: offsets, txtPageCount: 0, textLength: 800 })(250), 3);
    assert.equal(pageFinder({ pdfPageOffsets: null, txtPageCount: 10, textLength: 1000 })(550), 6);
    assert.equal(pageFinder({ pdfPageOffsets: [], txtPageCount: 0, textLength: 1000 })(550), null);
  });
});

describe('the pieces of a result context', () => {
  it('marks matches of the raw context, never inside what escaping would add', () => {
    assert.deepEqual(contextPieces('salt & pepper, a camp', 'amp'), [
      { text: 'salt & pepper, a c', match: false },
      { text: 'amp', match: true },
    ]);
    assert.deepEqual(contextPieces('if a<b then', 'A<B'), [
      { text: 'if ', match: false }, { text: 'a<b', match: true }, { text: ' then', match: false },
    ]);
  });

  it('keeps the raw text whole where lower-casing lengthens it', () => {
    const pieces = contextPieces('İzmir and izmir', 'izmir');
    assert.equal(pieces.map((piece) => piece.text).join(''), 'İzmir and izmir');
    assert.deepEqual(pieces.filter((piece) => piece.match).map((piece) => piece.text), ['izmir']);
  });

  it('counts results in words', () => {
    assert.deepEqual([0, 1, 2].map(resultCountText), ['No results', '1 result found', '2 results found']);
  });
});

describe('the place of a hit in a book without pages', () => {
  const sections = [{ start: 0, end: 10, label: 'One' }, { start: 12, end: 30, label: 'Chapter 2' }];

  it('finds the section holding an offset, none between or past them', () => {
    const cases = [[0, 'One'], [9, 'One'], [10, null], [11, null], [12, 'Chapter 2'], [29, 'Chapter 2'], [30, null]];
    for (const [pos, label] of cases) assert.equal(sectionOfOffset(sections, pos)?.label ?? null, label, String(pos));
    assert.equal(sectionOfOffset([], 3), null);
  });

  it('finds a hit again as the same occurrence in a page whose white space differs', () => {
    const collapsed = 'The tide. The Tide turned; the tide again.';
    const page = 'The\n  tide.\n\nThe Tí\u0301de turned;\n the  tide again.';
    const at = collapsed.lastIndexOf('tide');
    const occurrence = occurrenceOfHit(collapsed, 'tide', at);
    assert.equal(occurrence, 2);
    assert.equal(offsetOfOccurrence(page, 'tide', occurrence), page.lastIndexOf('tide'));
    assert.equal(occurrenceOfHit(collapsed, 'ebb', 0), null);
    assert.equal(offsetOfOccurrence(page, 'tide', 3), null);
    // A short query counts as well as a long one.
    assert.equal(occurrenceOfHit('a b a', 'a', 4), 1);
  });
});
