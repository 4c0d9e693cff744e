// MOBI, AZW and AZW3 books reduced to their text: the PalmDB record list, record 0's PalmDOC and
// MOBI headers and the text records, decompressed with PalmDOC's LZ77 scheme. Every read is bounded
// by the file: a damaged or hostile file gives fewer or empty records, never a read past its end.

// All numbers are big-endian; offsets from the start of the file.
export const PALMDB_FIELDS = Object.freeze({
  recordCount: { offset: 76, size: 2 },
});
// Record i's entry in the record list: its offset (the attributes and unique id are not read).
export const RECORD_ENTRY = Object.freeze({ first: 78, stride: 8, offsetSize: 4 });

// Offsets from the start of record 0.
export const RECORD0_FIELDS = Object.freeze({
  compression: { offset: 0, size: 2 },
  textRecordCount: { offset: 8, size: 2 },
  encryption: { offset: 12, size: 2 },
  mobiMagic: { offset: 16, size: 4 },
  encoding: { offset: 28, size: 4 },
});

export const COMPRESSION = Object.freeze({ palmDoc: 2, huffCdic: 17480 });
const UTF8_CODE_PAGE = 65001;
// A text record holds at most 4,096 bytes of text; anything a damaged record would make past that
// is cut off.
export const MAX_RECORD_OUTPUT = 4096;
const SPACE = 0x20;

export const MOBI_TEXTS = Object.freeze({
  noText: 'Could not extract text from MOBI file',
  huffCdic: 'This book uses HUFF/CDIC compression, which the reader cannot open.',
  drm: 'This book is protected by DRM and cannot be opened.',
});

const MARKUP_SIGNS = ['<html', '<HTML', '<body'];

// The unsigned number of `size` bytes at `offset`, or 0 when it does not lie wholly inside `bytes`.
function readNumber(bytes, { offset, size }) {
  if (offset < 0 || offset + size > bytes.length) return 0;
  let value = 0;
  for (let at = offset; at < offset + size; at++) value = value * 256 + bytes[at];
  return value;
}

// The records as views of `bytes`. A record whose offset lies past the file, or before its own
// start (offsets going backwards), is empty; the last one runs to the end of the file.
export function palmRecords(bytes) {
  const { first, stride, offsetSize } = RECORD_ENTRY;
  const listed = readNumber(bytes, PALMDB_FIELDS.recordCount);
  const count = Math.min(listed, Math.max(0, Math.floor((bytes.length - first) / stride)));
  const offsets = Array.from({ length: count }, (_, i) => readNumber(bytes, { offset: first + stride * i, size: offsetSize }));
  return offsets.map((start, i) => {
    const end = Math.min(i + 1 < count ? offsets[i + 1] : bytes.length, bytes.length);
    return start <= end ? bytes.subarray(start, end) : bytes.subarray(0, 0);
  });
}

// Record 0's fields that decide how the text is read.
export function readBookHeader(record0) {
  const field = (name) => readNumber(record0, RECORD0_FIELDS[name]);
  const hasMobiHeader = readNumber(record0, RECORD0_FIELDS.mobiMagic) === 0x4d4f4249; // "MOBI"
  return {
    compression: field('compression'),
    textRecordCount: field('textRecordCount'),
    encryption: field('encryption'),
    encoding: hasMobiHeader && field('encoding') === UTF8_CODE_PAGE ? 'utf-8' : 'windows-1252',
  };
}

// One PalmDOC-compressed record in, its bytes out (at most MAX_RECORD_OUTPUT of them). A
// back-reference cut off by the record's end ends the record; one reaching before the output's
// start gives spaces.
export function decompressPalmDoc(record) {
  const out = new Uint8Array(MAX_RECORD_OUTPUT);
  let length = 0;
  const put = (byte) => {
    if (length < out.length) out[length++] = byte;
  };
  for (let at = 0; at < record.length && length < out.length;) {
    const byte = record[at++];
    if (byte >= 0x01 && byte <= 0x08) {
      const end = Math.min(at + byte, record.length);
      while (at < end) put(record[at++]);
    } else if (byte <= 0x7f) {
      put(byte);
    } else if (byte <= 0xbf) {
      if (at >= record.length) break;
      const value = (byte << 8) | record[at++];
      const distance = (value >> 3) & 0x7ff;
      const count = (value & 7) + 3;
      const from = length - distance;
      for (let k = 0; k < count; k++) {
        const source = from + k;
        put(distance > 0 && source >= 0 && source < length ? out[source] : SPACE);
      }
    } else {
      put(SPACE);
      put(byte ^ 0x80);
    }
  }
  return out.slice(0, length);
}

function joinBytes(parts) {
  const joined = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  return joined;
}

// The book's text. `parseHtml(text)` answers an HTML document; a text with markup is reduced to its
// body's text. Throws an Error with one of MOBI_TEXTS for a book it cannot read.
export function mobiText(bytes, { parseHtml }) {
  const records = palmRecords(bytes);
  const header = readBookHeader(records[0] ?? new Uint8Array(0));
  if (header.encryption !== 0) throw new Error(MOBI_TEXTS.drm);
  if (header.compression === COMPRESSION.huffCdic) throw new Error(MOBI_TEXTS.huffCdic);
  const last = Math.min(header.textRecordCount, records.length - 1);
  const parts = [];
  for (let i = 1; i <= last; i++) {
    parts.push(header.compression === COMPRESSION.palmDoc ? decompressPalmDoc(records[i]) : records[i]);
  }
  // One decode of the joined bytes, so that a character split between two records stays whole.
  let text = new TextDecoder(header.encoding).decode(joinBytes(parts));
  if (MARKUP_SIGNS.some((sign) => text.includes(sign))) text = parseHtml(text).body?.textContent ?? '';
  if (!text.trim()) throw new Error(MOBI_TEXTS.noText);
  return text;
}
