// Contents rows of real PDFs, with and without an outline.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { makeManyPagePdf, makeOutlinePdf } from '../../../tests/fixtures/pdf.mjs';
import { STORY } from '../../../tests/fixtures/story.mjs';
import { outlineRowClass, outlineRows, pageRowNumbers, readOutline } from '../../lib/reader/pdf-contents.js';
import { withDocument } from '../../../tests/fixtures/mupdf-documents.mjs';

// The page (1-based) whose text starts with the given heading.
function pageStartingWith(doc, heading) {
  for (let i = 0; i < doc.countPages(); i++) {
    const page = doc.loadPage(i);
    const text = page.toStructuredText();
    const lines = text.asText().split('\n').filter(Boolean);
    text.destroy();
    page.destroy();
    if (lines.slice(0, 3).includes(heading)) return i + 1;
  }
  return null;
}

describe('outlineRows', () => {
  it('lists a three-level outline depth first, each row with its level and 1-based page', () => {
    withDocument(makeOutlinePdf(), (doc) => {
      const rows = outlineRows(doc.loadOutline());
      const expected = STORY.flatMap((part) => [
        { title: part.title, level: 0 },
        ...part.chapters.flatMap((chapter) => [
          { title: chapter.title, level: 1 },
          ...chapter.sections.map((section) => ({ title: section.title, level: 2 })),
        ]),
      ]);
      expected.push({ title: 'Plates', level: 0 });
      assert.deepEqual(rows.map(({ title, level }) => ({ title, level })), expected);

      // Every section row leads to the page that the section's heading opens.
      for (const row of rows.filter((r) => r.level === 2)) {
        assert.equal(row.page, pageStartingWith(doc, row.title), row.title);
      }
      assert.equal(rows[0].page, rows[1].page, 'a part opens on the page of its first chapter');
      assert.equal(rows.at(-1).page, null, 'an item without a target is listed but leads nowhere');
    });
  });

  it('stands a dash for a missing title and no page for a missing or negative target', () => {
    const rows = outlineRows([
      { title: '', page: 0 },
      { page: -1, down: [{ title: 'child', page: 4, down: [{ title: 'grandchild', page: 5, down: [{ title: 'deeper' }] }] }] },
      { title: 'after', page: 2.5 },
    ]);
    assert.deepEqual(rows, [
      { title: '\u2014', level: 0, page: 1 },
      { title: '\u2014', level: 0, page: null },
      { title: 'child', level: 1, page: 5 },
      { title: 'grandchild', level: 2, page: 6 },
      { title: 'deeper', level: 3, page: null },
      { title: 'after', level: 0, page: null },
    ]);
    assert.deepEqual(outlineRows(null), []);
  });

  it('classes rows by level, the third level and deeper alike', () => {
    assert.deepEqual([0, 1, 2, 3, 7].map(outlineRowClass), ['toc-item', 'toc-item lvl2', 'toc-item lvl3', 'toc-item lvl3', 'toc-item lvl3']);
  });
});

describe('pageRowNumbers', () => {
  it('lists about a dozen evenly spaced pages of a book without outline', () => {
    for (const [pages, expected] of [
      [30, [1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29]],
      [5, [1, 2, 3, 4, 5]],
      [95, [1, 8, 15, 22, 29, 36, 43, 50, 57, 64, 71, 78, 85, 92]],
      [12, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
      [1, [1]],
      [0, []],
    ]) {
      assert.deepEqual(pageRowNumbers(pages), expected, `${pages} pages`);
    }
  });

  it('is what the 30- and 5-page books get, which have no outline', () => {
    for (const [pages, first, last, count] of [[30, 1, 29, 15], [5, 1, 5, 5]]) {
      withDocument(makeManyPagePdf(pages), (doc) => {
        assert.equal(doc.loadOutline(), null);
        const numbers = pageRowNumbers(doc.countPages());
        assert.deepEqual([numbers[0], numbers.at(-1), numbers.length], [first, last, count]);
      });
    }
  });
});

// The parts of an outline the contents list uses.
function shape(items) {
  return (items ?? []).map(({ title, page, down }) => ({ title, page, down: shape(down) }));
}

describe('readOutline', () => {
  it('reads the same outline as loadOutline, item by item, an item without a target keeping no page', async () => {
    await withDocument(makeOutlinePdf(), async (doc) => {
      const read = await readOutline(doc);
      assert.deepEqual(shape(read), shape(doc.loadOutline()));
      assert.deepEqual(read.at(-1), { title: 'Plates' });
      assert.equal(read[0].down[0].down.length > 1, true, 'three levels deep');
    });
    await withDocument(makeManyPagePdf(5), async (doc) => assert.deepEqual(await readOutline(doc), []));
  });

  it('pauses once a slice of items has taken its time, and gives up when the book is no longer wanted', async () => {
    await withDocument(makeOutlinePdf(), async (doc) => {
      const total = outlineRows(doc.loadOutline()).length;
      let clock = 0;
      let pauses = 0;
      const ticking = { outlineIterator: () => doc.outlineIterator(), resolveLink: (uri) => { clock += 5; return doc.resolveLink(uri); } };
      const read = await readOutline(ticking, { now: () => clock, sliceMs: 16, pause: async () => { pauses++; } });
      assert.deepEqual(shape(read), shape(doc.loadOutline()));
      assert.ok(pauses >= Math.floor((total - 1) * 5 / 20), `${pauses} pauses for ${total} items`);

      clock = 0;
      pauses = 0;
      assert.equal(await readOutline(ticking, { now: () => clock, sliceMs: 16, pause: async () => { pauses++; }, stopped: () => true }), null);
      assert.equal(pauses, 1);
    });
  });
});
