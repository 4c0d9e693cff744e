// DOCX chapters where their headings stand: a contents row at the page that holds its heading, and
// a chapter's text from its heading to the next, in a document whose chapters are of very different
// lengths after a front matter (as converters write books).

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import mammoth from 'mammoth';
import JSZip from 'jszip';
import createDOMPurify from 'dompurify';
import {
  CORE_PROPERTIES_PART, checkedDocxArchive, cleanedMarkupSteps, convertDocx, docxCoreProperties, markupHeadings,
} from '../../lib/reader/docx-book.js';
import { createBookSanitizer } from '../../lib/reader/book-markup.js';
import { contentsRows, docxChapters, paginateMarkup } from '../../lib/reader/text-pages.js';
import { activeChapterIndex } from '../../lib/chrome/reading-strip.js';
import {
  DOCX_CHAPTERS, DOCX_CHAPTER_PAGES, DOCX_CORE, DOCX_TWO_LINE_HEADINGS, docxChapterText, makeChapteredDocx, makeTwoLineHeadingDocx,
} from '../../../tests/fixtures/docx-books.mjs';
import { makeStyledDocx } from '../../../tests/fixtures/text-books.mjs';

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

// The converter's markup cleaned a few blocks a step (as the page does it, the worker having
// converted the document) is the markup cleaned whole.
describe('DOCX markup cleaned in steps', () => {
  const pageSanitizer = createBookSanitizer(createDOMPurify, window);
  const clean = (markup) => {
    const holder = window.document.createElement('div');
    holder.append(pageSanitizer.fragment(markup));
    return holder.innerHTML;
  };
  const inSteps = (markup) => {
    const steps = cleanedMarkupSteps(parseHtml(markup), clean);
    let step = steps.next();
    while (!step.done) step = steps.next();
    return step.value;
  };
  const paragraphs = (count) => Array.from({ length: count }, (_, index) => `<p>Paragraph ${index} &amp; <em>more</em>.</p>`).join('');
  const hostile = '<p id="title" onclick="ran()">A <a href="javascript:ran()">link</a> and <img src="https://outside.test/x.png"> '
    + 'an image</p>text between<h2 name="links">Heading</h2><table><tr><td data-click="emptyReader">cell</td></tr></table>';

  // mammoth under Node reads a Buffer where the browser's reads an ArrayBuffer.
  const nodeMammoth = {
    extractRawText: ({ arrayBuffer }) => mammoth.extractRawText({ buffer: Buffer.from(arrayBuffer) }),
    convertToHtml: ({ arrayBuffer }) => mammoth.convertToHtml({ buffer: Buffer.from(arrayBuffer) }),
  };

  it('equals the markup cleaned whole, for converted documents and for markup the cleaning changes', async () => {
    const converted = [];
    for (const make of [makeChapteredDocx, makeTwoLineHeadingDocx, makeStyledDocx]) {
      const bytes = await make();
      const { rawText, markup } = await convertDocx(nodeMammoth, bytes);
      assert.equal(rawText, (await mammoth.extractRawText({ buffer: Buffer.from(bytes) })).value, make.name);
      converted.push([make.name, markup]);
    }
    for (const [name, markup] of [...converted, ['many blocks', paragraphs(100)], ['hostile', hostile.repeat(20)], ['empty', '']]) {
      assert.equal(inSteps(markup), clean(markup), name);
    }
    assert.doesNotMatch(inSteps(hostile), /onclick|javascript:|outside\.test|data-click|id="title"/);
  });
});
