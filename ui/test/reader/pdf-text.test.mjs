// Text extraction over real PDFs opened with MuPDF, the engine the reader uses.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { makeManyPagePdf } from '../../../tests/fixtures/pdf.mjs';
import { extractPdfText, joinPdfPages, pageAtOffset, pdfChapters, readPdfPages } from '../../lib/reader/pdf-text.js';
import { tokenize } from '../../lib/chrome/tokenize.js';
import { withDocument } from '../../../tests/fixtures/mupdf-documents.mjs';

function pageTexts(doc) {
  const texts = [];
  for (let i = 0; i < doc.countPages(); i++) {
    const page = doc.loadPage(i);
    const text = page.toStructuredText();
    texts.push(text.asText());
    text.destroy();
    page.destroy();
  }
  return texts;
}

// The document as extraction sees it, counting what it makes and frees; `failAt` makes page loads
// or structured texts of some pages fail.
function watched(doc, { failLoadAt = [], failTextAt = [] } = {}) {
  const counts = { pages: 0, pagesFreed: 0, texts: 0, textsFreed: 0 };
  const view = {
    countPages: () => doc.countPages(),
    loadPage(index) {
      if (failLoadAt.includes(index)) throw new Error(`page ${index} is damaged`);
      const page = doc.loadPage(index);
      counts.pages++;
      return {
        toStructuredText(options) {
          if (failTextAt.includes(index)) throw new Error(`page ${index} has no text`);
          const text = page.toStructuredText(options);
          counts.texts++;
          return { asText: () => text.asText(), destroy: () => { counts.textsFreed++; text.destroy(); } };
        },
        destroy: () => { counts.pagesFreed++; page.destroy(); },
      };
    },
  };
  return { view, counts };
}

describe('extractPdfText', () => {
  it('starts each page at the length of the pages before it, line breaks included', async () => {
    await withDocument(makeManyPagePdf(7), async (doc) => {
      const texts = pageTexts(doc);
      const { fullText, pageOffsets, wordCount } = await extractPdfText(doc);
      assert.equal(fullText, texts.map((text) => `${text}\n`).join(''));
      assert.equal(wordCount, tokenize(fullText).length, 'the words of every page are the words of the book');
      let expected = 0;
      texts.forEach((text, i) => {
        assert.equal(pageOffsets[i], expected, `offset of page ${i + 1}`);
        assert.ok(fullText.startsWith(`Page ${i + 1} of 7`, pageOffsets[i]), `page ${i + 1} starts with its own heading`);
        expected += text.length + 1;
      });
    });
  });

  it('finds the page of a text position as the last page starting at or before it', async () => {
    await withDocument(makeManyPagePdf(7), async (doc) => {
      const { pageOffsets, fullText } = await extractPdfText(doc);
      assert.equal(pageAtOffset(pageOffsets, 0), 1, 'a hit at offset 0 is on page 1');
      for (let page = 1; page <= 7; page++) {
        assert.equal(pageAtOffset(pageOffsets, pageOffsets[page - 1]), page);
        const end = page < 7 ? pageOffsets[page] - 1 : fullText.length - 1;
        assert.equal(pageAtOffset(pageOffsets, end), page, `the last character of page ${page}`);
      }
      // A page without text starts where the next one does; its hits belong to the next page.
      assert.equal(pageAtOffset([0, 10, 10, 25], 10), 3);
      assert.equal(pageAtOffset([0, 10, 10, 25], 9), 1);
    });
  });

  it('makes page-range chapters: 95 pages give 11 of 9 pages, the last "Pages 91–95"', async () => {
    await withDocument(makeManyPagePdf(95), async (doc) => {
      const { fullText, pageOffsets, chapters } = await extractPdfText(doc);
      const expectedTitles = [...Array.from({ length: 10 }, (_, i) => `Pages ${i * 9 + 1}\u2013${i * 9 + 9}`), 'Pages 91\u201395'];
      assert.deepEqual(chapters.map((chapter) => chapter.title), expectedTitles);
      // Each chapter's text is the end of the book's text up to its last page, 9 × 800 characters at most.
      const ends = [...Array.from({ length: 10 }, (_, i) => pageOffsets[i * 9 + 9]), fullText.length];
      chapters.forEach((chapter, i) => {
        assert.equal(chapter.text, fullText.slice(0, ends[i]).slice(-7200), chapter.title);
      });
      assert.deepEqual(Object.keys(chapters[0]).sort(), ['text', 'title']);
    });
  });

  it('makes one chapter a page for books under 20 pages, and the whole text when it is short', async () => {
    await withDocument(makeManyPagePdf(7), async (doc) => {
      const { fullText, pageOffsets, chapters } = await extractPdfText(doc);
      assert.deepEqual(chapters.map((chapter) => chapter.title), [1, 2, 3, 4, 5, 6, 7].map((n) => `Pages ${n}\u2013${n}`));
      assert.equal(chapters[0].text, fullText.slice(0, pageOffsets[1]), 'shorter than 800 characters: all of it');
    });
  });

  it('leaves out the text of pages that fail, and frees every page and text it made', async () => {
    await withDocument(makeManyPagePdf(7), async (doc) => {
      const texts = pageTexts(doc);
      const { view, counts } = watched(doc, { failLoadAt: [2], failTextAt: [4] });
      const warned = [];
      const { fullText, pageOffsets } = await extractPdfText(view, { warn: (page) => warned.push(page) });
      assert.deepEqual(warned, [3, 5]);
      assert.equal(fullText, texts.filter((_, i) => i !== 2 && i !== 4).map((text) => `${text}\n`).join(''));
      assert.equal(pageOffsets[2], pageOffsets[3], 'a page without text shares the next page\'s offset');
      assert.equal(pageOffsets[4], pageOffsets[5]);
      assert.deepEqual(counts, { pages: 6, pagesFreed: 6, texts: 5, textsFreed: 5 });
    });
  });

  it('pauses once a slice of pages has taken its time, tells how far it got, and gives up when the book is no longer wanted', async () => {
    await withDocument(makeManyPagePdf(30), async (doc) => {
      const { view, counts } = watched(doc);
      // Each page read takes 5 ms of the clock, so a slice of 16 ms is four pages.
      let clock = 0;
      const ticking = { countPages: () => view.countPages(), loadPage: (index) => { clock += 5; return view.loadPage(index); } };
      const heard = [];
      let pauses = 0;
      const result = await extractPdfText(ticking, {
        now: () => clock, sliceMs: 16, progress: (done, total) => heard.push([done, total]),
        pause: async () => { pauses++; }, stopped: () => pauses >= 3,
      });
      assert.equal(result, null);
      assert.deepEqual(heard, [[4, 30], [8, 30], [12, 30]]);
      assert.equal(counts.pages, 12, 'no page after the pause that found the book unwanted');
      assert.equal(counts.pagesFreed, 12);

      // The whole book in slices is the same text as in one go, and the last page is never followed by a pause.
      clock = 0;
      pauses = 0;
      const sliced = await extractPdfText(ticking, { now: () => clock, sliceMs: 16, pause: async () => { pauses++; } });
      assert.equal(pauses, 7);
      assert.deepEqual(sliced, await extractPdfText(doc));
    });
  });

  it('gives the same text, offsets, words and chapters read in ranges and joined as read in one go', async () => {
    await withDocument(makeManyPagePdf(23), async (doc) => {
      const whole = await extractPdfText(doc);
      // Ranges of uneven lengths, a failing page at a range's first page and one at its last.
      const { view } = watched(doc, { failLoadAt: [5, 16] });
      const cuts = [[0, 5], [5, 6], [6, 17], [17, 23]];
      const ranges = [];
      for (const [from, to] of cuts) ranges.push(await readPdfPages(view, { from, to }));
      const joined = joinPdfPages(ranges);
      const expected = await extractPdfText(view);
      assert.deepEqual({ ...joined, chapters: pdfChapters(joined.fullText, joined.pageOffsets) }, expected);
      assert.equal(joined.pageOffsets.length, 23);
      assert.notEqual(joined.fullText, whole.fullText, 'the failing pages are left out');
    });
  });
});
