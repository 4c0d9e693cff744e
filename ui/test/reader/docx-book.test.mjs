// DOCX chapters where their headings stand: a contents row at the page that holds its heading, and
// a chapter's text from its heading to the next, in a document whose chapters are of very different
// lengths after a front matter (as converters write books).

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import mammoth from 'mammoth';
import JSZip from 'jszip';
import { CORE_PROPERTIES_PART, checkedDocxArchive, docxCoreProperties, markupHeadings } from '../../lib/reader/docx-book.js';
import { contentsRows, docxChapters, paginateMarkup } from '../../lib/reader/text-pages.js';
import { activeChapterIndex } from '../../lib/chrome/reading-strip.js';
import {
  DOCX_CHAPTERS, DOCX_CHAPTER_PAGES, DOCX_CORE, DOCX_TWO_LINE_HEADINGS, docxChapterText, makeChapteredDocx, makeTwoLineHeadingDocx,
} from '../../../tests/fixtures/docx-books.mjs';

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

  it('name a heading that holds a line break with a space there, and the core properties name the book', async () => {
    const bytes = await makeTwoLineHeadingDocx();
    const buffer = Buffer.from(bytes);
    const [{ value: markup }, { value: rawText }] = await Promise.all([mammoth.convertToHtml({ buffer }), mammoth.extractRawText({ buffer })]);
    const chapters = docxChapters(rawText, markupHeadings(markup, parseHtml));
    assert.deepEqual(chapters.map(({ title }) => title), DOCX_TWO_LINE_HEADINGS.map((lines) => lines.join(' ')));

    let coreXml = '';
    await checkedDocxArchive(JSZip, bytes, { onXmlPart: (name, text) => { if (name === CORE_PROPERTIES_PART) coreXml = text; } });
    const parseXml = (text) => new window.DOMParser().parseFromString(text, 'application/xml');
    assert.deepEqual(docxCoreProperties(coreXml, parseXml), { title: DOCX_CORE.title, author: DOCX_CORE.creator });
    assert.deepEqual(docxCoreProperties('', parseXml), { title: '', author: '' }, 'a document without core properties');
    assert.deepEqual(docxCoreProperties('<not xml', parseXml), { title: '', author: '' });
  });
});
