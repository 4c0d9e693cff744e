// MOBI books: PalmDOC and HUFF/CDIC decompression, trailing entries, the encodings, markup kept as
// lines, KF8 parts, the title and author, and damaged or refused files, which end with one of the
// parser's own messages and never with an exception of the runtime.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  MAX_RECORD_OUTPUT, MOBI_TEXTS, decompressPalmDoc, mobiOpening, readMobi, readMobiSteps, trailingEntrySize,
} from '../../lib/reader/mobi.js';
import { contentsRows, paginateText, runSteps, textChapters } from '../../lib/reader/text-pages.js';
import {
  KF8_CELLS, KF8_LISTING, MARKUP_HEADINGS, NCX_CHAPTERS, makeHeadingMobi, makeKf8Book, makeNcxMobi,
} from '../../../tests/fixtures/mobi-books.mjs';
import { compressPalmDoc, makeHybridMobi, makeMobi, palmDatabase } from '../../../tests/fixtures/mobi.mjs';
import { compressHuffCdic } from '../../../tests/fixtures/mobi-huff.mjs';
import { huffCdicDecoder } from '../../lib/reader/mobi-huff.js';
import { ACCENTED_LINE, MOBI_TEXT, makeDamagedHuffMobi } from '../../../tests/fixtures/other-formats.mjs';
import { proseWords } from '../../../tests/fixtures/text-books.mjs';

const { window } = new JSDOM('');
const parseHtml = (markup) => new window.DOMParser().parseFromString(markup, 'text/html');
const book = (bytes) => readMobi(bytes, { parseHtml });
const read = (bytes) => book(bytes).text;
const latin = (bytes) => new TextDecoder('windows-1252').decode(bytes);
const ascii = (text) => new TextEncoder().encode(text);

// Record 0 of `size` bytes: compression 1, `count` text records.
function plainHeader(count, size = 16) {
  const bytes = new Uint8Array(size);
  bytes[1] = 1;
  bytes[9] = count;
  return bytes;
}

// The file with the record list's offsets changed by `edit(offsets)`.
function withOffsets(bytes, edit) {
  const copy = bytes.slice();
  const view = new DataView(copy.buffer);
  const offsets = Array.from({ length: view.getUint16(76) }, (_, i) => view.getUint32(78 + 8 * i));
  edit(offsets);
  offsets.forEach((offset, i) => view.setUint32(78 + 8 * i, offset >>> 0));
  return copy;
}

const twoRecords = () => palmDatabase([plainHeader(2), ascii('first record. '), ascii('second record.'), ascii('IMAGE')]);

describe('decompressPalmDoc', () => {
  it('decodes literals, escaped runs, space pairs and back-references', () => {
    const cases = [
      [[0x41, 0x42, 0x43, 0x80, 0x18], 'ABCABC'],
      [[0x02, 0x00, 0x41], '\u0000A'],
      [[0xe8], ' h'],
      [[0x61, 0x80, 0x0a], 'aaaaaa'],
      // A reference before the output's start gives spaces; one cut off by the record's end ends it.
      [[0x41, 0x80, 0x50], 'A   '],
      [[0x41, 0x80], 'A'],
      [[0x03, 0xe9, 0x41], '\u00e9A'],
    ];
    for (const [record, text] of cases) assert.equal(latin(decompressPalmDoc(Uint8Array.from(record))), text, record.join(' '));
  });

  it('gives back what the fixture compressor made, byte for byte', () => {
    const input = new Uint8Array(4096);
    for (let i = 0; i < input.length; i++) input[i] = i % 7 === 0 ? 0x20 : i % 5 === 0 ? 0x80 + (i % 90) : (i * 31) % 9 === 0 ? i % 9 : 0x61 + (i % 4);
    for (const bytes of [input, ascii(MOBI_TEXT.slice(0, 4096)), new TextEncoder().encode(ACCENTED_LINE.repeat(60)).subarray(0, 4096)]) {
      const packed = compressPalmDoc(bytes);
      assert.ok(packed.length < bytes.length);
      assert.deepEqual(decompressPalmDoc(packed), bytes);
    }
  });

  it('stops one record at 4,096 bytes of output', () => {
    assert.equal(decompressPalmDoc(new Uint8Array(3000).fill(0xc1)).length, MAX_RECORD_OUTPUT);
  });
});

describe('mobiText', () => {
  it('reads compressed and uncompressed books and honours the UTF-8 encoding across records', () => {
    assert.equal(read(makeMobi(MOBI_TEXT)), MOBI_TEXT);
    assert.equal(read(makeMobi(MOBI_TEXT, { compression: 1 })), MOBI_TEXT);
    // Cut every 5 bytes, so that accented letters are split between records.
    assert.equal(read(makeMobi(ACCENTED_LINE, { recordBytes: 5 })), ACCENTED_LINE);
    assert.equal(read(makeMobi('Caf\u00e9 cr\u00e8me', { encoding: 1252 })), 'Caf\u00e9 cr\u00e8me');
    // Without a MOBI header there is no encoding field: windows-1252, whatever offset 28 holds.
    assert.equal(read(makeMobi('Caf\u00e9', { encoding: null })), 'Caf\u00e9');
    const utf8Bytes = makeMobi('Caf\u00e9', { compression: 1 });
    const records = utf8Bytes.length - 5;
    utf8Bytes.set(ascii('XXXX'), records - 16 - 232 + 16);
    assert.equal(read(utf8Bytes), 'Caf\u00c3\u00a9');
  });

  it('reads markup only when the text has an html or body element, in any letter case', () => {
    assert.equal(read(makeMobi('<html><body><p>Read <b>me</b></p></body></html>')), 'Read me');
    assert.equal(read(makeMobi('<p>x</p><body>Read <i>me</i>')), 'x\n\nRead me');
    assert.equal(read(makeMobi('<BODY>Read <b>tags</b>')), 'Read tags');
    assert.equal(read(makeMobi('Text about <b>bold</b> and <bodyguards>')), 'Text about <b>bold</b> and <bodyguards>');
  });

  it('answers the text or its own message for damaged and refused files', () => {
    const good = makeMobi(MOBI_TEXT);
    const huge = twoRecords();
    new DataView(huge.buffer).setUint16(76, 65535);
    const cases = [
      ['50 bytes of nothing', new Uint8Array(50), MOBI_TEXTS.noText],
      ['cut before the record list', good.slice(0, 77), MOBI_TEXTS.noText],
      ['cut inside the text records', good.slice(0, 400), null],
      ['a record count past the end', huge, 'first record. second record.'],
      ['a record past the end of the file', withOffsets(twoRecords(), (o) => { o[1] = 1e9; }), 'second record.'],
      ['offsets going backwards', withOffsets(twoRecords(), (o) => { o[1] = o[2] + 3; }), 'second record.'],
      ['record 0 of 10 bytes', palmDatabase([plainHeader(1, 10), ascii('short header')]), 'short header'],
      ['HUFF/CDIC with a damaged code table', makeDamagedHuffMobi(), MOBI_TEXTS.huffDamaged],
      ['encryption 1', makeMobi(MOBI_TEXT, { encryption: 1 }), MOBI_TEXTS.drm],
      ['encryption 2', makeMobi(MOBI_TEXT, { encryption: 2 }), MOBI_TEXTS.drm],
      ['a back-reference at the record end', palmDatabase([Uint8Array.of(0, 2, 0, 0, 0, 0, 0, 0, 0, 1), Uint8Array.of(0x41, 0x42, 0x80)]), 'AB'],
      ['no text records', palmDatabase([plainHeader(0)]), MOBI_TEXTS.noText],
    ];
    for (const [name, bytes, expected] of cases) {
      let outcome;
      try {
        outcome = read(bytes);
      } catch (failure) {
        assert.equal(failure.constructor, Error, name);
        outcome = failure.message;
      }
      if (expected === null) assert.ok(MOBI_TEXT.startsWith(outcome), name);
      else assert.equal(outcome, expected, name);
    }
  });

  it('meets a fixed corpus of mutated books with the text or one of its own messages', () => {
    let seed = 0x5eed;
    const random = () => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed / 0x80000000;
    };
    const source = `${MOBI_TEXT}<body>${ACCENTED_LINE}`.slice(0, 9000);
    const originals = [makeMobi(source, { extraFlags: 3 }), makeMobi(source, { compression: 17480 })];
    const messages = new Set(Object.values(MOBI_TEXTS));
    for (let run = 0; run < 400; run++) {
      const original = originals[run % 2];
      const bytes = original.slice(0, run % 4 === 0 ? Math.floor(random() * original.length) : original.length);
      const flips = 1 + Math.floor(random() * 12);
      for (let k = 0; k < flips; k++) {
        // Most damage lands in the headers and the record list, where it changes the most.
        const at = Math.floor(random() < 0.6 ? random() * Math.min(400, bytes.length) : random() * bytes.length);
        bytes[at] = Math.floor(random() * 256);
      }
      try {
        assert.equal(typeof read(bytes), 'string');
      } catch (failure) {
        assert.ok(messages.has(failure.message), `run ${run}: ${failure.stack}`);
      }
    }
  });
});

describe('markup kept as lines', () => {
  it('ends a line at every block, sets paragraphs and headings apart and keeps pre as written', () => {
    const markup = '<html><head><title>Alice</title><style>p { margin: 0 }</style><script>x()</script></head><body>'
      + '<p>Title: Alice\u2019s Adventures in Wonderland</p><p>Author: Lewis Carroll</p><mbp:pagebreak/>'
      + '<h2>CHAPTER I.<br/>Down the Rabbit-Hole</h2><p>Alice was beginning to get <i>very</i>\n   tired.</p>'
      + '<blockquote>A quoted line</blockquote><div><div>Nested</div></div><ul><li>one</li><li>two</li></ul>'
      + '<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table><hr/>'
      + '<pre>  first\n    second</pre><p>line<br/><br/>after two breaks</p><h3>CHAPTER II.</h3><p>The Pool of Tears</p></body></html>';
    const text = read(makeMobi(markup));
    assert.equal(text, [
      'Title: Alice\u2019s Adventures in Wonderland', 'Author: Lewis Carroll', 'CHAPTER I.\nDown the Rabbit-Hole',
      'Alice was beginning to get very tired.', 'A quoted line', 'Nested', 'one\ntwo', 'a b\nc d', '  first\n    second',
      'line', 'after two breaks', 'CHAPTER II.', 'The Pool of Tears',
    ].join('\n\n'));
    assert.deepEqual(textChapters(text).map((chapter) => chapter.title), ['CHAPTER I. Down the Rabbit-Hole', 'CHAPTER II.']);
  });
});

describe('trailing entries', () => {
  it('measures the entries each flag announces', () => {
    const cases = [
      ['none', [0x41, 0x42], 0, 0],
      ['one entry of 3 bytes', [0x41, 0x42, 0x43, 0x83], 0x2, 3],
      ['a size of two bytes (130)', [...new Array(128).fill(0x41), 0x81, 0x02], 0x2, 130],
      ['multibyte: the low two bits and the count byte', [0x41, 0xa9, 0x01], 0x1, 2],
      ['multibyte inside an entry', [0x41, 0xa9, 0x01, 0x5a, 0x82], 0x3, 4],
      ['two entries and multibyte', [0x41, 0x00, 0x58, 0x82, 0x59, 0x82], 0x7, 5],
      ['an entry longer than the record', [0x41, 0xff], 0x2, 2],
    ];
    for (const [what, record, flags, size] of cases) assert.equal(trailingEntrySize(Uint8Array.from(record), flags), size, what);
  });

  it('leaves the text exact at every record boundary (flags 0x3), compressed or not', () => {
    const text = `${ACCENTED_LINE} \u65e5\u672c\u8a9e \ud83d\udcd6 `.repeat(40);
    for (const recordBytes of [5, 7, 64, 4096]) {
      for (const compression of [1, 2]) {
        const shown = read(makeMobi(text, { compression, recordBytes, extraFlags: 0x3 }));
        assert.equal(shown, text, `records of ${recordBytes}, compression ${compression}`);
        assert.ok(!shown.includes('\ufffd'));
      }
    }
  });
});

describe('KF8 parts', () => {
  const PART = '<html><head><title>Part Title One</title><style>p { color: red }</style><script>run()</script>'
    + '<meta name="x" content="meta words"/></head><body aid="0"></body></html>';
  const KF8_TEXT = `${PART}<div><h1>Chapter 1</h1><p>The new text.</p></div>${PART.replace('One', 'Two')}<div><h1>Chapter 2</h1><p>More of it.</p></div>`;
  const KF8_SHOWN = 'Chapter 1\n\nThe new text.\n\nChapter 2\n\nMore of it.';
  const SHEETS = ['.calibre { margin: 0 } p.inline-flow { text-indent: 1em }'];

  it('never shows a part\u2019s head, style sheet, title or script, nor the flows after the markup', () => {
    const text = read(makeMobi(KF8_TEXT, { version: 8, flows: SHEETS }));
    assert.equal(text, KF8_SHOWN);
  });

  it('reads one part of a hybrid file, found through EXTH 121 or the boundary record', () => {
    for (const named of [true, false]) {
      const bytes = makeHybridMobi('<html><body><p>The old text.</p></body></html>', KF8_TEXT, { named, kf8: { flows: SHEETS, compression: 17480 } });
      assert.equal(read(bytes), KF8_SHOWN, named ? 'EXTH 121' : 'BOUNDARY');
    }
    // A boundary that names no KF8 header: the KF7 part is read.
    assert.equal(read(makeMobi('<html><body><p>Only text.</p></body></html>', { exth: [[121, Uint8Array.of(0, 0, 0, 1)]] })), 'Only text.');
  });
});

describe('title and author', () => {
  const text = '<html><body><p>Opening words of the book.</p></body></html>';
  const cases = [
    ['EXTH 503 first', { exth: [[100, 'Lewis Carroll'], [503, 'Alice\u2019s Adventures'], [100, 'Lewis Carroll']], fullName: 'Full' },
      { title: 'Alice\u2019s Adventures', author: 'Lewis Carroll' }],
    ['two authors', { exth: [[100, 'A. One'], [100, 'B. Two']], fullName: 'The Full Name' }, { title: 'The Full Name', author: 'A. One & B. Two' }],
    ['the full name', { fullName: 'Caf\u00e9 Stories' }, { title: 'Caf\u00e9 Stories', author: '' }],
    ['the full name in windows-1252', { fullName: 'Caf\u00e9 Stories', encoding: 1252 }, { title: 'Caf\u00e9 Stories', author: '' }],
    ['the record list\u2019s name', { name: 'Listed_Name' }, { title: 'Listed_Name', author: '' }],
  ];
  for (const [what, options, expected] of cases) {
    it(what, () => {
      const { title, author } = book(makeMobi(text, options));
      assert.deepEqual({ title, author }, expected);
    });
  }

  it('takes the KF8 part\u2019s names, else the first part\u2019s', () => {
    const hybrid = (kf8Exth) => book(makeHybridMobi(text, text, { kf7: { exth: [[503, 'Old Title'], [100, 'Old Author']] }, kf8: { exth: kf8Exth } }));
    assert.deepEqual([hybrid([[503, 'New Title']]).title, hybrid([[503, 'New Title']]).author], ['New Title', 'Old Author']);
    assert.equal(hybrid([]).title, 'Old Title');
  });
});

describe('HUFF/CDIC', () => {
  const TEXT = `CHAPTER ONE\n\n${proseWords(2500)}\n\n${ACCENTED_LINE}\n\nCHAPTER TWO\n\n${proseWords(900, 3)} unique-word`;
  const chunks = (bytes) => Array.from({ length: Math.ceil(bytes.length / 4096) }, (_, i) => bytes.subarray(i * 4096, (i + 1) * 4096));

  it('gives back what the fixture writer made, with phrases inside phrases and without', () => {
    const bytes = new TextEncoder().encode(TEXT);
    for (const pairs of [true, false]) {
      const { records, huff, cdics } = compressHuffCdic(chunks(bytes), { pairs });
      const decode = huffCdicDecoder(huff, cdics, MAX_RECORD_OUTPUT);
      assert.deepEqual(records.map((record) => decode(record)), chunks(bytes), `pairs ${pairs}`);
      assert.ok(records.reduce((sum, record) => sum + record.length, 0) < bytes.length / 2);
    }
    assert.equal(read(makeMobi(TEXT, { compression: 17480, extraFlags: 0x3 })), TEXT);
  });

  it('ends a damaged table in its own message: no length, a phrase past its record, a phrase that holds itself', () => {
    const { records, huff, cdics } = compressHuffCdic(chunks(new TextEncoder().encode(TEXT)));
    const broken = (edit) => {
      const copies = { huff: huff.slice(), cdic: cdics[0].slice() };
      edit(copies);
      return () => records.forEach(huffCdicDecoder(copies.huff, [copies.cdic, ...cdics.slice(1)], MAX_RECORD_OUTPUT));
    };
    const view = (bytes) => new DataView(bytes.buffer);
    const cases = [
      ['a wrong magic', ({ huff: h }) => { h[0] = 0x58; }],
      ['a code of no length', ({ huff: h }) => { view(h).setUint32(24, 0); }],
      ['a phrase past its record', ({ cdic }) => { view(cdic).setUint16(16, 0xfff0); }],
      ['too many code bits', ({ cdic }) => { view(cdic).setUint32(12, 30); }],
      // The first phrase in code order (the shortest code, all ones) made of its own code.
      ['a phrase that holds itself', ({ cdic }) => {
        const at = 16 + view(cdic).getUint16(16);
        const length = view(cdic).getUint16(at) & 0x7fff;
        view(cdic).setUint16(at, length);
        cdic.fill(0xff, at + 2, at + 2 + length);
      }],
    ];
    for (const [what, edit] of cases) assert.throws(broken(edit), { message: MOBI_TEXTS.huffDamaged }, what);
  });
});

describe('a book\'s own structure', () => {
  it('puts a KF8 book\'s fragments into their skeletons before the markup becomes text, and reads the raw flow when the indexes are damaged', () => {
    const { text } = book(makeKf8Book());
    assert.ok(text.includes(KF8_LISTING.join('\n')), 'the listing keeps its lines and spaces');
    assert.ok(text.includes(KF8_CELLS.join(' ')));
    assert.ok(text.indexOf('After the listing.') > text.indexOf(KF8_LISTING.at(-1)));
    // A fragment index that is no index: the flow as it is stored.
    const raw = book(makeKf8Book({ damaged: true })).text;
    assert.ok(raw.includes('Code'));
    assert.ok(!raw.includes(KF8_LISTING.join('\n')));
  });

  it('takes the contents from the contents index, else from the markup\'s h1 to h3', () => {
    const withIndex = book(makeNcxMobi());
    assert.deepEqual(withIndex.chapters.map(({ title, level }) => [title, level]), NCX_CHAPTERS.map((title, i) => [title, i === 3 ? 1 : 0]));
    for (const [i, { pos }] of withIndex.chapters.entries()) assert.ok(withIndex.text.startsWith(`${i + 1}\n`, pos), `entry ${i} lands on its heading`);
    const chapters = textChapters(withIndex.text, withIndex.chapters);
    assert.deepEqual(contentsRows(chapters, paginateText(withIndex.text)).map(({ label, page }) => [label, page]),
      [[NCX_CHAPTERS[0], 1], [NCX_CHAPTERS[1], 1], [NCX_CHAPTERS[2], 2], [NCX_CHAPTERS[3], 3]]);

    const headed = book(makeHeadingMobi());
    assert.deepEqual(headed.chapters.map(({ title, level }) => [title, level]), MARKUP_HEADINGS.map(([tag, title]) => [title, tag === 'h1' ? 0 : 1]));
    for (const { title, pos } of headed.chapters) assert.ok(headed.text.startsWith(title, pos));
    // A book with neither has no contents of its own.
    assert.deepEqual(book(makeMobi('<html><body><p>One.</p><p>Two.</p></body></html>')).chapters, []);
  });
});

describe('a long book read in steps', () => {
  // Markup of many chapters under headings, with characters of two and four bytes and "\r\n" line
  // breaks, so that records, pieces and steps fall inside characters and breaks.
  const longMarkup = `<html><body>${Array.from({ length: 100 }, (_, n) => `<h2>Chapter ${n + 1}</h2>\r\n<p>${proseWords(300, n)} ${ACCENTED_LINE} \u{1F56F}</p>\r\n`).join('')}</body></html>`;
  // A parser taking the markup in pieces, as the page's does: here the pieces are put together
  // and parsed at the close.
  const pieces = [];
  const openHtml = () => ({
    write: (piece) => pieces.push(piece),
    close: () => parseHtml(pieces.join('')),
  });

  it('gives in steps, the markup parsed in pieces, what one read gives, for every shape of book', () => {
    const cases = [
      ['markup with headings', makeMobi(longMarkup, { extraFlags: 0x3 })],
      ['HUFF/CDIC markup', makeMobi(longMarkup, { compression: 17480 })],
      ['plain text', makeMobi(MOBI_TEXT)],
      ['contents index', makeNcxMobi()],
      ['KF8', makeKf8Book()],
    ];
    for (const [name, bytes] of cases) {
      pieces.length = 0;
      const steps = readMobiSteps(bytes, { parseHtml, openHtml });
      let count = 0;
      let step = steps.next();
      for (; !step.done; step = steps.next()) count += 1;
      assert.deepEqual(step.value, book(bytes), name);
      assert.ok(count > 1, `${name}: more than one step`);
    }
    pieces.length = 0;
    const long = makeMobi(longMarkup);
    runSteps(readMobiSteps(long, { parseHtml, openHtml }));
    assert.ok(pieces.length > 1, 'the long markup is parsed in pieces');
    assert.ok(pieces.every((piece) => !/^[\uDC00-\uDFFF\n]/.test(piece)), 'no piece begins inside a character or a line break');
  });

  it('shows from its first records the pages the whole book begins with', () => {
    for (const bytes of [makeMobi(longMarkup, { extraFlags: 0x3 }), makeMobi(longMarkup, { compression: 17480 }), makeMobi(MOBI_TEXT)]) {
      const whole = book(bytes);
      const opening = mobiOpening(bytes, { parseHtml });
      assert.equal(opening.title, whole.title);
      assert.ok(whole.text.startsWith(opening.text.slice(0, -20)));
      const shown = paginateText(opening.text);
      const pages = paginateText(whole.text);
      const complete = shown.length === pages.length ? shown.length : shown.length - 1;
      assert.ok(complete >= Math.min(3, pages.length));
      assert.deepEqual(shown.slice(0, complete), pages.slice(0, complete));
    }
    assert.equal(mobiOpening(makeKf8Book(), { parseHtml }), null, 'a KF8 part is read whole');
    assert.throws(() => mobiOpening(makeMobi(MOBI_TEXT, { encryption: 2 }), { parseHtml }), { message: MOBI_TEXTS.drm });
  });
});
