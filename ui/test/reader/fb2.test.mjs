// FictionBook text: the title and each body's titles and paragraphs once, in order; poems, subtitles,
// epigraphs and quotations kept as lines; embedded images never in the text; undeclared link
// prefixes read; the declared encoding honoured; a file that is no XML, or that defines entities,
// refused with its message.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { FB2_TEXTS, fictionBookText, parseFictionBook } from '../../lib/reader/fb2.js';
import { XML_TEXTS } from '../../lib/reader/xml-text.js';
import { contentsRows, paginateText, textChapters } from '../../lib/reader/text-pages.js';
import { FB2_BINARY, FB2_SECTIONS, FB2_TITLE, makeFictionBook } from '../../../tests/fixtures/other-formats.mjs';
import {
  NESTED_FB2, VERSE_BOOK, makeEntityFictionBook, makeNestedFictionBook, makeUtf16BigEndianFictionBook, makeUtf16FictionBook, makeWindows1251FictionBook, verseBookLines,
} from '../../../tests/fixtures/fb2-books.mjs';

const { window } = new JSDOM('');
const parseXml = (text) => new window.DOMParser().parseFromString(text, 'application/xml');
const textOf = (source) => fictionBookText(parseFictionBook(source, parseXml));
const NS = 'xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"';

describe('FictionBook text', () => {
  it('gives the title, then each section title and its paragraphs once, with or without declared link prefixes', () => {
    const expected = [FB2_TITLE, ...FB2_SECTIONS.flatMap(({ title, paragraphs }) => [title, ...paragraphs])];
    for (const declareLinks of [true, false]) {
      const { title, text } = textOf(makeFictionBook({ declareLinks }));
      assert.equal(title, FB2_TITLE);
      assert.deepEqual(text.split(/\n+/), expected);
      assert.ok(!text.includes(FB2_BINARY.slice(0, 20)));
    }
  });

  it('takes the first title paragraph when there is no book title, a title\'s paragraphs a line each, and the whole document when there is no text', () => {
    const cases = [
      [`<FictionBook ${NS}><body><title><p>Only Title</p><p>Second line</p></title><p>Text.</p><poem><stanza><v>verse</v></stanza></poem></body></FictionBook>`,
        'Only Title', 'Only Title\n\n\nOnly Title\nSecond line\n\nText.\n\nverse'],
      [`<FictionBook ${NS}><body><section><empty-line/>Loose words</section></body><binary id="b">${FB2_BINARY}</binary></FictionBook>`,
        '', 'Loose words'],
      [`<FictionBook xmlns:l="http://www.w3.org/1999/xlink" ${NS}><body><p>  </p><image l:href="#b"/></body></FictionBook>`, '', ''],
    ];
    for (const [source, title, text] of cases) {
      const read = textOf(source);
      assert.deepEqual({ title: read.title, text: read.text }, { title, text });
    }
  });

  it('refuses what is not well-formed XML, even with the link prefixes declared', () => {
    for (const source of ['<FictionBook><body><p>unclosed</body>', 'plain words', `<FictionBook ${NS}><p l:x="1">a</p><p></FictionBook>`, '']) {
      assert.throws(() => textOf(source), { message: FB2_TEXTS.notWellFormed }, source);
    }
  });
});

describe('FictionBook files in other encodings, with verse', () => {
  it('reads windows-1251 and UTF-16 (either byte order) as declared, each piece once, a verse a line, in reading order', () => {
    for (const make of [makeWindows1251FictionBook, makeUtf16FictionBook, makeUtf16BigEndianFictionBook]) {
      const { title, text } = textOf(make());
      assert.equal(title, VERSE_BOOK.title, make.name);
      assert.deepEqual(text.split(/\n+/), verseBookLines(), make.name);
      // A stanza is one paragraph, its verses a line each; the stanzas stand apart.
      assert.ok(text.includes(`${VERSE_BOOK.stanzas[0].join('\n')}\n\n${VERSE_BOOK.stanzas[1].join('\n')}\n\n`), make.name);
      assert.ok(!text.includes('iVBORw0KGgo'), make.name);
    }
  });

  it('refuses a file that defines entities before parsing it', () => {
    let parsed = false;
    const watching = (text) => {
      parsed = true;
      return parseXml(text);
    };
    assert.throws(() => parseFictionBook(makeEntityFictionBook(), watching), { message: XML_TEXTS.entities });
    assert.equal(parsed, false);
  });
});

describe('FictionBook structure', () => {
  it('keeps a table a row a line with its cells apart, and takes the contents from the sections, nested ones nested', () => {
    const { text, chapters } = textOf(makeNestedFictionBook());
    assert.ok(text.includes(NESTED_FB2.table.map((row) => row.join('\t')).join('\n')), 'the table\'s rows, each on a line');
    assert.ok(text.includes('After the table.'));
    assert.deepEqual(chapters.map(({ title, level }) => [title, level]), NESTED_FB2.sections);
    for (const { title, pos } of chapters) assert.equal(text.slice(pos, pos + title.length), title);
    assert.ok(!chapters.some(({ title }) => title === '1'), 'the notes are no chapters');

    const bookChapters = textChapters(text, chapters);
    const rows = contentsRows(bookChapters, paginateText(text));
    assert.deepEqual(rows.map(({ label, level }) => [label, level ?? 0]), NESTED_FB2.sections);
    // Without sections of its own, the headings of the text are found as before.
    assert.deepEqual(textChapters('CHAPTER ONE\n\nwords here\n\nCHAPTER TWO\n\nmore words', []).map(({ title }) => title), ['CHAPTER ONE', 'CHAPTER TWO']);
  });
});
