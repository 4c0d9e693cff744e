// What the reader learns of a PDF before showing it, on stand-in documents whose pages load or fail
// as a damaged book's do.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { pdfBookFacts } from '../../lib/reader/pdf-book-facts.js';

// A document of `count` pages of which those in `loading` (0-based) load; it lists every page looked
// up, and counts the pages not freed.
function standIn({ count, loading = null, locked = false, title = 'A Title' }) {
  const doc = {
    looked: [],
    open: 0,
    needsPassword: () => locked,
    countPages: () => count,
    getMetaData: (key) => (key === 'info:Title' ? title : ''),
    loadPage(index) {
      doc.looked.push(index);
      if (loading && !loading.includes(index)) throw new Error(`page ${index} is not there`);
      doc.open += 1;
      return { getBounds: () => [0, 0, 400, 600], destroy: () => { doc.open -= 1; } };
    },
  };
  return doc;
}

describe('pdfBookFacts', () => {
  const cases = [
    ['a sound book', { count: 3 }, 2, { count: 3, showable: true, title: 'A Title', firstBounds: [0, 0, 400, 600] }, [1, 0]],
    ['a locked book', { count: 3, locked: true }, 1, { locked: true }, []],
    ['a book of no pages', { count: 0 }, 1, { count: 0, showable: false }, []],
    ['a page tree that finds no page', { count: 3, loading: [] }, 1, { count: 3, showable: false }, [0, 1, 2]],
    ['a book whose opening page fails but a later one loads', { count: 4, loading: [2] }, 1, { count: 4, showable: true, title: 'A Title', firstBounds: null }, [0, 1, 2, 0]],
    ['an opening page past the end, taken as the last', { count: 2 }, 9, { count: 2, showable: true, title: 'A Title', firstBounds: [0, 0, 400, 600] }, [1, 0]],
    ['a placeholder title', { count: 1, title: ' AB ' }, 1, { count: 1, showable: true, title: null, firstBounds: [0, 0, 400, 600] }, [0, 0]],
  ];
  for (const [name, shape, opening, facts, looked] of cases) {
    it(`tells of ${name}`, async () => {
      const doc = standIn(shape);
      assert.deepEqual(await pdfBookFacts(doc, opening), facts);
      assert.deepEqual(doc.looked, looked);
      assert.equal(doc.open, 0, 'every page loaded is freed');
    });
  }

  it('looks pages up in slices, and stops at a pause once the book is no longer wanted', async () => {
    let clock = 0;
    let pauses = 0;
    const doc = standIn({ count: 10, loading: [] });
    const slices = {
      now: () => clock++,
      sliceMs: 3,
      pause: async () => { pauses += 1; },
      stopped: () => pauses >= 2,
    };
    assert.equal(await pdfBookFacts(doc, 1, slices), null);
    assert.equal(pauses, 2);
    assert.ok(doc.looked.length < 10, `${doc.looked.length} pages looked up`);
  });
});
