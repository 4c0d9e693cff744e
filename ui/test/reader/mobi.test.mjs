// MOBI text: PalmDOC decompression, the encodings, markup, and damaged or refused files, which end
// with one of the parser's own messages and never with an exception of the runtime.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { MAX_RECORD_OUTPUT, MOBI_TEXTS, decompressPalmDoc, mobiText } from '../../lib/reader/mobi.js';
import { compressPalmDoc, makeMobi, palmDatabase } from '../../../tests/fixtures/mobi.mjs';
import { ACCENTED_LINE, MOBI_TEXT } from '../../../tests/fixtures/other-formats.mjs';

const { window } = new JSDOM('');
const parseHtml = (markup) => new window.DOMParser().parseFromString(markup, 'text/html');
const read = (bytes) => mobiText(bytes, { parseHtml });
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

  it('drops markup only when the text has the html or body signs', () => {
    assert.equal(read(makeMobi('<html><body><p>Read <b>me</b></p></body></html>')), 'Read me');
    assert.equal(read(makeMobi('<p>x</p><body>Read <i>me</i>')), 'xRead me');
    assert.equal(read(makeMobi('<BODY>Keep <b>tags</b>')), '<BODY>Keep <b>tags</b>');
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
      ['HUFF/CDIC', makeMobi(MOBI_TEXT, { compression: 17480 }), MOBI_TEXTS.huffCdic],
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
    const original = makeMobi(`${MOBI_TEXT}<body>${ACCENTED_LINE}`.slice(0, 9000));
    const messages = new Set(Object.values(MOBI_TEXTS));
    for (let run = 0; run < 300; run++) {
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
