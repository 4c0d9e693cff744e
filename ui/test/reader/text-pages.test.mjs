// Text pages: headings, sections, titles, line breaks, pages cut by words and by blocks, and the
// contents rows, on the fixture books the end-to-end tests open.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import mammoth from 'mammoth';
import {
  contentsRows, docxChapters, guessTitle, normalizeLineBreaks, pageOfOffset, pageParagraphs, paginateMarkup,
  paginateText, textChapters, wordSections,
} from '../../lib/reader/text-pages.js';
import { findHeadings } from '../../lib/reader/text-headings.js';
import { docxContainer, markupHeadings } from '../../lib/reader/docx-book.js';
import {
  CHAPTERED_TEXT, CHAPTER_TITLES, PAGED_TEXT, makeLegacyDoc, makeStyledDocx, makeTwentyParagraphDocx, makeZipNotDocx, proseWords,
} from '../../../tests/fixtures/text-books.mjs';

const { window } = new JSDOM('');
const parseHtml = (markup) => new window.DOMParser().parseFromString(markup, 'text/html');
const wordCount = (text) => text.split(/\s+/).filter(Boolean).length;
const asArrayBuffer = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);

describe('chapter headings', () => {
  // Headings as books write them, and lines that only look like them.
  const cases = [
    ['capital lines', 'CHAPTER ONE\nIt began.\nCHAPTER TWO\nIt went on.', ['CHAPTER ONE', 'CHAPTER TWO']],
    ['"Chapter 1" and "CHAPTER 1"', 'Chapter 1\n\ntext\n\nCHAPTER 12\n\ntext', ['Chapter 1', 'CHAPTER 12']],
    ['Gutenberg\'s "CHAPTER I." with its title below', 'CHAPTER I.\nDown the Rabbit-Hole\n\nAlice was tired.\n\nCHAPTER IV\n\ntext',
      ['CHAPTER I. Down the Rabbit-Hole', 'CHAPTER IV']],
    ['a stave with its title on the line', "STAVE I:  MARLEY'S GHOST\n\nMarley was dead.", ["STAVE I: MARLEY'S GHOST"]],
    ['parts and books in words and numerals', 'Part One\n\ntext\n\nBOOK II\n\ntext\n\nVolume Twenty-One\n\ntext', ['Part One', 'BOOK II', 'Volume Twenty-One']],
    ['a roman numeral alone after a blank line', 'text\n\nIV.\n\ntext\n\nXII\n\ntext', ['IV.', 'XII']],
    ['"chapter" in lower case with a word', 'chapter one of it\ntext\n', ['chapter one of it']],
    ['"part" and "section" with a number', 'part II\ntext\nsection 3 the mill\n', ['part II', 'section 3 the mill']],
    ['a numbered title', '1. Introduction to the problem\ntext', ['1. Introduction to the problem']],
    ['an indented heading starts at its first letter', '   CHAPTER V\n\ntext', ['CHAPTER V']],
    ['"section" needs digits', 'section one\ntext', []],
    ['only at the start of a line', 'text CHAPTER ONE\nmore', []],
    ['a capital line of under five letters is none', 'THE\ntext', []],
    ['"Part of" and "Book of" are words, not numbers', 'Part of the mill was old.\nBook of Days\nChapter and verse', []],
    ['a sentence that begins with a heading word', 'Chapter 1 was the longest of them all, she said.\ntext', []],
    ['no roman numeral inside a paragraph, and no false numeral', 'text\nI\ntext\n\nBOOK MIXED\n\nPart IIII\n', ['BOOK MIXED']],
    ['a long line in capitals is none', `${'LOUD '.repeat(14)}\ntext`, []],
    ['a line of capitals inside a song or a paragraph is none', 'THE SONG\n\n\u201cSpeak roughly to your little boy,\n   And beat him when he sneezes:\nHe only does it to annoy,\n   Because he knows it teases.\u201d\n\nCHORUS.\n\n(In which the cook joined):\n\nShe said\nSTOP THAT NOW\nand left.', ['THE SONG']],
  ];
  for (const [what, text, titles] of cases) {
    it(what, () => assert.deepEqual(findHeadings(text).map((heading) => heading.title), titles));
  }

  it('leaves out the book\'s own contents list at its start, and keeps each chapter once', () => {
    const numerals = ['I', 'II', 'III', 'IV'];
    const contents = numerals.map((n, index) => `CHAPTER ${n}.     Title ${index + 1}`).join('\n');
    const chapters = numerals.map((n, index) => `CHAPTER ${n}.\nTitle ${index + 1}\n\n${proseWords(200)}\n`).join('\n');
    const text = `The Book\n\nCONTENTS\n\n${contents}\n\nPREFACE\n\n${proseWords(100)}\n\n${chapters}`;
    const headings = findHeadings(text);
    assert.deepEqual(headings.map((heading) => heading.title), ['CONTENTS', 'PREFACE', ...numerals.map((n, index) => `CHAPTER ${n}. Title ${index + 1}`)]);
    for (const heading of headings) assert.ok(text.startsWith(heading.title.split(' ')[0], heading.pos));
    // A heading's title below a blank line is its title when the contents list names it so.
    const spaced = `CONTENTS\n\n${numerals.slice(0, 2).map((n, i) => `CHAPTER ${n}. Title ${i + 1}`).join('\n')}\n\n`
      + numerals.slice(0, 2).map((n, i) => `CHAPTER ${n}.\n\nTitle ${i + 1}\n\n${proseWords(100)}\n`).join('\n') + '\nCHAPTER III.\n\nThe Ford\n\nwords';
    assert.deepEqual(findHeadings(spaced).map((h) => h.title), ['CONTENTS', 'CHAPTER I. Title 1', 'CHAPTER II. Title 2', 'CHAPTER III.']);
    // Headings close together that the book does not name again are its own: they stay.
    assert.deepEqual(findHeadings(`PART ONE\n\nCHAPTER I\n\n${proseWords(100)}\n\nCHAPTER II\n\n${proseWords(100)}`).map((h) => h.title),
      ['PART ONE', 'CHAPTER I', 'CHAPTER II']);
  });

  it('cuts a numbered title at 60 characters after its capital and starts each at its offset', () => {
    const text = `intro\n2. T${'x'.repeat(80)}\n`;
    const [heading] = findHeadings(text);
    assert.equal(heading.pos, 6);
    assert.equal(heading.title, `2. T${'x'.repeat(56)}`);
  });

  it('makes one chapter per heading, from its offset to the next, with two or more', () => {
    const text = normalizeLineBreaks(CHAPTERED_TEXT);
    const chapters = textChapters(text);
    assert.deepEqual(chapters.map((chapter) => chapter.title), CHAPTER_TITLES);
    assert.equal(chapters.map((chapter) => chapter.text).join(''), text);
    for (const chapter of chapters) assert.ok(text.startsWith(chapter.title, chapter.pos));
  });
});

describe('sections of 3,000 words', () => {
  it('titles them "Section n" and places them at words 1, 3,001 and 6,001', () => {
    const text = `  \n${proseWords(7000)}`;
    const sections = textChapters(text);
    assert.deepEqual(sections.map((section) => section.title), ['Section 1', 'Section 2', 'Section 3']);
    const offsets = [...text.matchAll(/\S+/g)].map((match) => match.index);
    assert.deepEqual(sections.map((section) => section.pos), [offsets[0], offsets[3000], offsets[6000]]);
    assert.deepEqual(sections.map((section) => wordCount(section.text)), [3000, 3000, 1000]);
    assert.ok(!sections[0].text.includes('\n'));
  });

  it('starts a DOCX chapter at its heading, with the text up to the next, and gives sections without offsets under two headings', () => {
    assert.equal('pos' in wordSections(proseWords(10), { withPos: false })[0], false);
    const raw = 'Front matter naming One and Two\n\n  One\n\nfirst text\n\nTwo\n\nsecond text\n\nTwo\n\nthird';
    const chapters = docxChapters(raw, [{ title: '  One  ', page: 2 }, { title: 'Two', page: 3 }, { title: ' ', page: 3 }, { title: 'Two', page: 5 }]);
    assert.deepEqual(chapters, [
      { title: 'One', text: '  One\n\nfirst text\n\n', pos: raw.indexOf('  One'), page: 2 },
      { title: 'Two', text: 'Two\n\nsecond text\n\n', pos: raw.indexOf('Two\n\nsecond'), page: 3 },
      { title: 'Two', text: 'Two\n\nthird', pos: raw.lastIndexOf('Two'), page: 5 },
    ]);
    // A heading broken over lines, and one that the raw text does not hold (an empty chapter).
    assert.deepEqual(docxChapters('A\n\nThe Long\nRoad\n\ntext', [{ title: 'The Long Road', page: 1 }, { title: 'Missing', page: 2 }])
      .map(({ text, pos }) => [text, pos]), [['The Long\nRoad\n\ntext', 3], ['', 22]]);
    assert.deepEqual(docxChapters(proseWords(3500), [{ title: 'Only one', page: 1 }]).map((chapter) => chapter.title), ['Section 1', 'Section 2']);
  });
});

describe('the title from the first line', () => {
  const cases = [
    ['A Tale of Two Cities\n\nIt was the best of times.', 'A Tale of Two Cities'],
    ['\n   \n  The Lantern Road  \ntext', 'The Lantern Road'],
    ['It was the best of times.\nmore', ''],
    [`${'a'.repeat(100)}\nmore`, ''],
    [`${'a'.repeat(99)}\nmore`, 'a'.repeat(99)],
    ['Ab\nmore', ''],
  ];
  for (const [text, title] of cases) it(JSON.stringify(text.slice(0, 30)), () => assert.equal(guessTitle(text), title));
});

describe('pages of 600 words', () => {
  it('cuts 1,250 words into 600, 600 and 50, each page an exact cut of the text', () => {
    const pages = paginateText(PAGED_TEXT);
    assert.deepEqual(pages.map((page) => wordCount(page.text)), [600, 600, 50]);
    assert.equal(pages.map((page) => page.text).join('').trimEnd(), PAGED_TEXT.trimEnd());
    assert.ok(/\S$/.test(pages[0].text) && /^\s/.test(pages[1].text));
    assert.ok(pages.every((page) => page.type === 'txt' && page.html === ''));
  });

  it('makes a text without words one page, and drops white space after the last word', () => {
    assert.deepEqual(paginateText('   ').map((page) => page.text), ['   ']);
    assert.equal(paginateText(`${proseWords(600)}\n\n  `).length, 1);
  });

  it('gives CRLF text paragraphs: the line breaks of every system become line feeds first', () => {
    assert.equal(normalizeLineBreaks('one\r\n\r\ntwo\rthree\r\n'), 'one\n\ntwo\nthree\n');
    assert.deepEqual(pageParagraphs(normalizeLineBreaks('one\r\nline\r\n\r\n\r\ntwo')), [['one', 'line'], ['two']]);
  });
});

describe('the contents rows', () => {
  it('places a chapter with an offset on the page holding it, not at its share of the book', () => {
    const text = normalizeLineBreaks(CHAPTERED_TEXT);
    const pages = paginateText(text);
    assert.equal(pages.length, 5);
    const rows = contentsRows(textChapters(text), pages);
    assert.deepEqual(rows, [
      { label: 'CHAPTER ONE', page: 1 }, { label: 'CHAPTER TWO', page: 5 }, { label: 'CHAPTER THREE', page: 5 },
    ]);
    assert.equal(pageOfOffset(pages, pages[0].text.length), 2);
    assert.equal(pageOfOffset(pages, pages[0].text.length - 1), 1);
  });

  it('places a DOCX chapter at its share of the book, and lists pages when there are under two chapters', () => {
    const pages = Array.from({ length: 10 }, () => ({ text: '' }));
    assert.deepEqual(contentsRows([{ title: 'a', text: '' }, { title: 'b', text: '' }, { title: 'c', text: '' }], pages).map((row) => row.page), [1, 4, 8]);
    const many = Array.from({ length: 30 }, () => ({ text: '' }));
    assert.deepEqual(contentsRows([], many).map((row) => row.page), Array.from({ length: 15 }, (_, index) => 1 + index * 2));
    assert.deepEqual(contentsRows([{ title: 'x', pos: 0 }], [{ text: 'x' }]), [{ label: 'Page 1', page: 1 }]);
  });

  it('draws at most 1,000 chapter rows, and one more row that leads on to the rest', () => {
    const pages = Array.from({ length: 100 }, () => ({ text: '' }));
    const chapters = Array.from({ length: 50_000 }, (_, index) => ({ title: `CHAPTER ${index}`, text: '' }));
    const rows = contentsRows(chapters, pages);
    assert.equal(rows.length, 1_001);
    assert.deepEqual(rows.at(-1), { label: '49,000 more chapters: type a page number in the page box', page: 3 });
    assert.equal(contentsRows(chapters.slice(0, 1_000), pages).length, 1_000);
  });
});

describe('DOCX documents', () => {
  it('cuts pages of 8 top-level blocks: 20 paragraphs give 8, 8 and 4', async () => {
    const { value } = await mammoth.convertToHtml({ buffer: Buffer.from(await makeTwentyParagraphDocx()) });
    const pages = paginateMarkup(value, parseHtml);
    assert.deepEqual(pages.map((page) => parseHtml(page.html).body.children.length), [8, 8, 4]);
    assert.ok(pages.every((page) => page.type === 'html'));
    assert.deepEqual(paginateMarkup('just text', parseHtml), [{ type: 'html', text: '', html: 'just text' }]);
  });

  it('finds the heading styles, the table and the image of the styled fixture', async () => {
    const { value } = await mammoth.convertToHtml({ buffer: Buffer.from(await makeStyledDocx()) });
    assert.deepEqual(markupHeadings(value, parseHtml), [{ title: 'The First Part', page: 1 }, { title: 'The Second Part', page: 1 }]);
    const doc = parseHtml(value);
    assert.equal(doc.querySelectorAll('td').length, 4);
    assert.match(doc.querySelector('img').getAttribute('src'), /^data:image\/png;base64,/);
  });

  it('tells a DOCX container from a legacy Word file and from anything else', async () => {
    assert.equal(docxContainer(asArrayBuffer(await makeStyledDocx())), 'zip');
    assert.equal(docxContainer(asArrayBuffer(await makeZipNotDocx())), 'zip');
    assert.equal(docxContainer(asArrayBuffer(makeLegacyDoc())), 'legacy');
    assert.equal(docxContainer(new TextEncoder().encode('PK').buffer), 'other');
  });
});
