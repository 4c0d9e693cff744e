// A FictionBook read in pieces gives exactly what one parse of the whole gives (its text, title,
// contents, or its failure), parsing no piece of more than its share; a shape the pieces cannot
// read as the whole does (hostile markup where a cut would fall, a document type, a body outside
// the root's bodies) is parsed whole.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { fictionBookText, parseFictionBook } from '../../lib/reader/fb2.js';
import { readFictionBookSteps } from '../../lib/reader/fb2-pieces.js';
import { decodeXml } from '../../lib/reader/xml-text.js';
import { FB2_BINARY, makeFictionBook } from '../../../tests/fixtures/other-formats.mjs';
import {
  makeEntityFictionBook, makeNestedFictionBook, makeUtf16FictionBook, makeWindows1251FictionBook,
} from '../../../tests/fixtures/fb2-books.mjs';

const { window } = new JSDOM('');
const parseXml = (text) => new window.DOMParser().parseFromString(text, 'application/xml');
const PIECE = 40;
const NS = 'xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"';
const HEAD = `<description><title-info><book-title>Pieces</book-title></title-info></description>`;
const section = (n, extra = '') => `<section><title><p>Part ${n}</p></title><p>Words of part ${n}.</p>${extra}</section>`;
const book = (bodies, { head = HEAD, root = `<FictionBook ${NS}>`, prolog = '<?xml version="1.0"?>\n', tail = '' } = {}) => (
  `${prolog}${root}${head}${bodies}<binary id="b">${FB2_BINARY}</binary></FictionBook>${tail}`);
const sections = (count, extra) => Array.from({ length: count }, (_, n) => section(n + 1, extra)).join('\n');

// { read, whole }: what the steps answer (or fail with), and whether the whole text was parsed.
function readSteps(text) {
  let whole = false;
  const watching = (xml) => {
    if (xml.length >= text.length) whole = true;
    return parseXml(xml);
  };
  const steps = readFictionBookSteps(text, watching, PIECE);
  try {
    let step = steps.next();
    while (!step.done) step = steps.next();
    return { read: step.value, whole };
  } catch (failure) {
    return { read: failure.message, whole };
  }
}

function oneParse(text) {
  try {
    return fictionBookText(parseFictionBook(text, parseXml));
  } catch (failure) {
    return failure.message;
  }
}

describe('FictionBook read in pieces', () => {
  it('gives what one parse gives, in pieces, or parsed whole where a cut cannot be trusted', () => {
    const cases = [
      ['the fixture book', decodeXml(makeFictionBook()), false],
      ['undeclared link prefixes', decodeXml(makeFictionBook({ declareLinks: false })), false],
      ['nested sections, notes body', makeNestedFictionBook(), false],
      ['windows-1251 verse', decodeXml(makeWindows1251FictionBook()), false],
      ['UTF-16 verse', decodeXml(makeUtf16FictionBook()), false],
      ['many sections, two bodies', book(`<body>${sections(6)}</body><body name="notes">${sections(3)}</body>`), false],
      ['an empty body and a prefixed root', book(`<body></body><body>${sections(3)}</body>`, { root: `<fb:FictionBook xmlns:fb="http://www.gribuser.ru/xml/fictionbook/2.0">`, head: '' }).replace('</FictionBook>', '</fb:FictionBook>'), true],
      ['tags inside comments, CDATA and attribute values', book(`<body>${sections(3, `<!-- </section><section> --><p a='x>"y'>x<![CDATA[</section><p>]]></p>`)}</body>`), false],
      ['comments and instructions around the root', book(`<body>${sections(3)}</body>`, { prolog: '<?xml version="1.0"?><!-- <FictionBook> --><?pi x?>', tail: '<!-- end -->\n' }), false],
      ['a body nested in a section', book(`<body>${sections(2, '<body><p>inner</p></body>')}</body>`), true],
      ['a body inside a binary', book(`<body>${sections(3)}</body><binary id="x"><body><p>hidden</p></body></binary>`), true],
      ['no book title', book(`<body>${sections(3)}</body>`, { head: '<description/>' }), true],
      ['a document type without entities', book(`<body>${sections(3)}</body>`, { prolog: '<?xml version="1.0"?><!DOCTYPE FictionBook>' }), true],
      ['a piece not well-formed', book(`<body>${sections(3)}<section><p>open</section></body>`), true],
      ['a stray end tag between sections', book(`<body>${sections(2)}</p>${sections(2)}</body>`), true],
      ['junk after the root', book(`<body>${sections(3)}</body>`, { tail: '<p>more</p>' }), true],
      ['an unclosed comment', book(`<body>${sections(3)}<!-- </body></FictionBook>`, { tail: '' }), true],
      ['entities', decodeXml(makeEntityFictionBook()), false],
    ];
    for (const [label, text, whole] of cases) {
      const stepped = readSteps(text);
      assert.deepEqual(stepped.read, oneParse(text), label);
      assert.equal(stepped.whole, whole, label);
    }
  });
});
