// DOCX chapters where their headings stand: a contents row at the page that holds its heading, and
// a chapter's text from its heading to the next, in a document whose chapters are of very different
// lengths after a front matter (as converters write books).

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import mammoth from 'mammoth';
import { markupHeadings } from '../../lib/reader/docx-book.js';
import { contentsRows, docxChapters, paginateMarkup } from '../../lib/reader/text-pages.js';
import { activeChapterIndex } from '../../lib/chrome/reading-strip.js';
import { DOCX_CHAPTERS, DOCX_CHAPTER_PAGES, docxChapterText, makeChapteredDocx } from '../../../tests/fixtures/docx-books.mjs';

const { window } = new JSDOM('');
const parseHtml = (markup) => new window.DOMParser().parseFromString(markup, 'text/html');

describe('DOCX chapters', () => {
  it('start on the pages of their headings, each with the text from its heading to the next', async () => {
    const buffer = Buffer.from(await makeChapteredDocx());
    const [{ value: markup }, { value: rawText }] = await Promise.all([mammoth.convertToHtml({ buffer }), mammoth.extractRawText({ buffer })]);
    const pages = paginateMarkup(markup, parseHtml);
    const chapters = docxChapters(rawText, markupHeadings(markup, parseHtml));

    assert.equal(pages.length, 7);
    assert.deepEqual(contentsRows(chapters, pages), DOCX_CHAPTERS.map(([title], index) => ({ label: title, page: DOCX_CHAPTER_PAGES[index] })));
    assert.deepEqual(chapters.map(({ text }) => text), DOCX_CHAPTERS.map((_, index) => docxChapterText(index)));
    for (const { title, pos } of chapters) assert.equal(rawText.slice(pos, pos + title.length), title);
    // The page each row goes to shows its heading.
    for (const [index, [title]] of DOCX_CHAPTERS.entries()) assert.ok(pages[DOCX_CHAPTER_PAGES[index] - 1].html.includes(`<h1>${title}</h1>`), title);
    // The reading strip is in the chapter whose heading's page has been reached.
    const inChapter = (currentPage) => activeChapterIndex({ chapters, currentPage, totalPages: pages.length, textLength: rawText.length });
    assert.deepEqual([1, 2, 3, 4, 7].map(inChapter), [-1, 0, 0, 2, 2]);
  });
});
