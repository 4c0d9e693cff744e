// MOBI, AZW and AZW3 books reduced to their text, title and author: the PalmDB record list, record
// 0's PalmDOC and MOBI headers with the EXTH block, the part to read (a hybrid file's KF8 part, not
// both), and its text records, each without its trailing entries, decompressed with PalmDOC's LZ77
// scheme or HUFF/CDIC (mobi-huff.js). Markup becomes lines of text, so that the book's paragraphs
// and headings stay. Every read is bounded by the file: a damaged or hostile file gives fewer or
// empty records, never a read past its end.

import { HUFF_DAMAGED, huffCdicDecoder } from './mobi-huff.js';
import { mobiTextAndContentsSteps, openingText } from './mobi-contents.js';
import { runSteps } from './text-pages.js';

// All numbers are big-endian; offsets from the start of the file.
export const PALMDB_FIELDS = Object.freeze({
  recordCount: { offset: 76, size: 2 },
});
// Record i's entry in the record list: its offset (the attributes and unique id are not read).
export const RECORD_ENTRY = Object.freeze({ first: 78, stride: 8, offsetSize: 4 });

// Offsets from the start of a part's record 0: its PalmDOC header (the first 16 bytes), then the
// MOBI header, whose own length says which of the later fields it holds.
export const RECORD0_FIELDS = Object.freeze({
  compression: { offset: 0, size: 2 },
  textRecordCount: { offset: 8, size: 2 },
  encryption: { offset: 12, size: 2 },
  mobiMagic: { offset: 16, size: 4 },
  mobiHeaderLength: { offset: 20, size: 4 },
  encoding: { offset: 28, size: 4 },
  version: { offset: 36, size: 4 },
  fullNameOffset: { offset: 84, size: 4 },
  fullNameLength: { offset: 88, size: 4 },
  huffRecord: { offset: 112, size: 4 },
  huffRecordCount: { offset: 116, size: 4 },
  exthFlags: { offset: 128, size: 4 },
  flowTableRecord: { offset: 192, size: 4 },
  extraDataFlags: { offset: 242, size: 2 },
  ncxIndex: { offset: 244, size: 4 },
  fragmentIndex: { offset: 248, size: 4 },
  skeletonIndex: { offset: 252, size: 4 },
});
const MOBI_HEADER_START = 16;
const EXTH_PRESENT = 0x40;
// The record list's name field, and the fields of the EXTH block after the MOBI header.
const PALMDB_NAME = { offset: 0, size: 32 };
export const EXTH_FIELDS = Object.freeze({ magic: 0, length: 4, count: 8, first: 12 });
export const EXTH_TYPES = Object.freeze({ author: 100, kf8Boundary: 121, updatedTitle: 503 });
// The first KF8 format version; a part of an older one is KF7 (MOBI 6).
const KF8_VERSION = 8;
const BOUNDARY = 'BOUNDARY';
const NO_RECORD = 0xffffffff;

export const COMPRESSION = Object.freeze({ palmDoc: 2, huffCdic: 17480 });
const UTF8_CODE_PAGE = 65001;
// A text record holds at most 4,096 bytes of text; anything a damaged record would make past that
// is cut off.
export const MAX_RECORD_OUTPUT = 4096;
const SPACE = 0x20;

export const MOBI_TEXTS = Object.freeze({
  noText: 'Could not extract text from MOBI file',
  huffDamaged: HUFF_DAMAGED,
  drm: 'This book is protected by DRM and cannot be opened.',
});

// A text that is markup: it has a document or body element, in whatever letter case.
const MARKUP_SIGN = /<(?:html|body)[\s>/]/i;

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

const sameText = (bytes, text) => bytes.length >= text.length && Array.from(text).every((c, i) => bytes[i] === c.charCodeAt(0));

// The EXTH records of a part's record 0, as lists of values by type.
function exthRecords(record0, exthAt) {
  const found = new Map();
  if (!sameText(record0.subarray(exthAt), 'EXTH')) return found;
  const end = Math.min(record0.length, exthAt + readNumber(record0, { offset: exthAt + EXTH_FIELDS.length, size: 4 }));
  const count = readNumber(record0, { offset: exthAt + EXTH_FIELDS.count, size: 4 });
  let at = exthAt + EXTH_FIELDS.first;
  for (let i = 0; i < count && at + 8 <= end; i++) {
    const type = readNumber(record0, { offset: at, size: 4 });
    const length = readNumber(record0, { offset: at + 4, size: 4 });
    if (length < 8 || at + length > end) break;
    if (!found.has(type)) found.set(type, []);
    found.get(type).push(record0.subarray(at + 8, at + length));
    at += length;
  }
  return found;
}

// Record 0's fields that decide how a part's text is read. Fields past the end of the MOBI header
// (by its own length) are not there: an older, shorter header leaves other data in their place.
export function readBookHeader(record0) {
  const hasMobiHeader = readNumber(record0, RECORD0_FIELDS.mobiMagic) === 0x4d4f4249; // "MOBI"
  const headerEnd = hasMobiHeader ? MOBI_HEADER_START + readNumber(record0, RECORD0_FIELDS.mobiHeaderLength) : MOBI_HEADER_START;
  const field = (name) => {
    const { offset, size } = RECORD0_FIELDS[name];
    return offset + size <= headerEnd || offset < MOBI_HEADER_START ? readNumber(record0, RECORD0_FIELDS[name]) : 0;
  };
  const version = field('version');
  const exth = field('exthFlags') & EXTH_PRESENT ? exthRecords(record0, headerEnd) : new Map();
  const nameAt = field('fullNameOffset');
  return {
    compression: field('compression'),
    textRecordCount: field('textRecordCount'),
    encryption: field('encryption'),
    encoding: hasMobiHeader && field('encoding') === UTF8_CODE_PAGE ? 'utf-8' : 'windows-1252',
    kf8: hasMobiHeader && version >= KF8_VERSION,
    extraDataFlags: field('extraDataFlags'),
    huff: { first: field('huffRecord'), count: field('huffRecordCount') },
    flowTable: version >= KF8_VERSION ? field('flowTableRecord') : NO_RECORD,
    ncxIndex: hasMobiHeader ? field('ncxIndex') : NO_RECORD,
    fragmentIndex: version >= KF8_VERSION ? field('fragmentIndex') : NO_RECORD,
    skeletonIndex: version >= KF8_VERSION ? field('skeletonIndex') : NO_RECORD,
    exth,
    fullName: nameAt > 0 ? record0.subarray(nameAt, Math.min(record0.length, nameAt + field('fullNameLength'))) : new Uint8Array(0),
  };
}

// How many bytes at the end of a text record are trailing entries, not text. Each set bit of the
// flags above bit 0 adds one entry, the lowest bit's outermost, whose size (its own bytes included) is
// written backwards at the record's end: 7 bits a byte, the byte with the top bit set the first.
// Bit 0 adds the innermost: a character's continuation bytes, counted in the low two bits of its
// last byte. Answers the record's length at most.
export function trailingEntrySize(record, flags) {
  let size = 0;
  for (let bits = flags >>> 1; bits; bits >>>= 1) {
    if (!(bits & 1)) continue;
    let entry = 0;
    for (let at = record.length - size - 1, shift = 0; at >= 0 && shift < 28; at--, shift += 7) {
      entry |= (record[at] & 0x7f) << shift;
      if (record[at] & 0x80) break;
    }
    size += entry;
    if (size >= record.length) return record.length;
  }
  if (flags & 1 && size < record.length) size += (record[record.length - size - 1] & 0x3) + 1;
  return Math.min(size, record.length);
}

// Where a hybrid file's KF8 part begins: the record EXTH 121 names, else the one after a
// "BOUNDARY" record; only a record that holds a KF8 header counts. -1 without one.
function kf8PartStart(records, header) {
  const isKf8 = (index) => index > 0 && index < records.length && readBookHeader(records[index]).kf8;
  const named = header.exth.get(EXTH_TYPES.kf8Boundary)?.[0];
  if (named?.length === 4) {
    const index = readNumber(named, { offset: 0, size: 4 });
    if (isKf8(index)) return index;
  }
  const boundary = records.findIndex((record) => record.length >= BOUNDARY.length && record.length <= 16 && sameText(record, BOUNDARY));
  return boundary > 0 && isKf8(boundary + 1) ? boundary + 1 : -1;
}

// A KF8 text holds its flows one after the other; the first is the book's markup, the others its
// style sheets and pictures. The flow table record says where the first one ends.
function firstFlow(text, records, base, header) {
  if (header.flowTable === NO_RECORD) return text;
  const table = records[base + header.flowTable];
  if (!table || !sameText(table, 'FDST')) return text;
  const entries = readNumber(table, { offset: 4, size: 4 });
  const count = readNumber(table, { offset: 8, size: 4 });
  const start = readNumber(table, { offset: entries, size: 4 });
  const end = readNumber(table, { offset: entries + 4, size: 4 });
  return count > 0 && start < end && end <= text.length ? text.subarray(start, end) : text;
}

function recordDecoder(records, base, header) {
  if (header.compression === COMPRESSION.palmDoc) return decompressPalmDoc;
  if (header.compression !== COMPRESSION.huffCdic) return (record) => record;
  const first = base + header.huff.first;
  const huff = records[first];
  if (!huff || header.huff.count < 1) throw new Error(MOBI_TEXTS.huffDamaged);
  return huffCdicDecoder(huff, records.slice(first + 1, first + header.huff.count), MAX_RECORD_OUTPUT);
}

// The title: EXTH 503 (the updated title), else the full name, of the part read and then of the
// file's first part; else the record list's name. The author: EXTH 100, each one once.
function bookNames(bytes, headers) {
  const texts = (type) => headers.flatMap(({ exth, encoding }) => (exth.get(type) ?? []).map((value) => new TextDecoder(encoding).decode(value).trim()));
  const fullNames = headers.map(({ fullName, encoding }) => new TextDecoder(encoding).decode(fullName).trim());
  const listed = new TextDecoder('windows-1252').decode(bytes.subarray(0, PALMDB_NAME.size)).replace(/\0[\s\S]*$/, '').trim();
  const title = [...texts(EXTH_TYPES.updatedTitle), ...fullNames].find(Boolean) ?? listed;
  return { title, author: [...new Set(texts(EXTH_TYPES.author).filter(Boolean))].join(' & ') };
}

// What reading a part takes: its records, headers, first and last text records and decoder.
// Throws an Error with one of MOBI_TEXTS for a book it cannot read.
function openPart(bytes) {
  const records = palmRecords(bytes);
  const main = readBookHeader(records[0] ?? new Uint8Array(0));
  const kf8At = main.kf8 ? -1 : kf8PartStart(records, main);
  const base = kf8At > 0 ? kf8At : 0;
  const header = base ? readBookHeader(records[base]) : main;
  if (header.encryption !== 0 || main.encryption !== 0) throw new Error(MOBI_TEXTS.drm);
  const decompress = recordDecoder(records, base, header);
  const textRecord = (i) => {
    const record = records[i];
    return decompress(record.subarray(0, record.length - trailingEntrySize(record, header.extraDataFlags)));
  };
  const last = Math.min(base + header.textRecordCount, records.length - 1);
  return { records, main, base, header, textRecord, first: base + 1, last, names: () => bookNames(bytes, base ? [header, main] : [main]) };
}

const RECORDS_PER_STEP = 16;

// The book: { text, title, author, chapters } (chapters: its own contents, mobi-contents.js). The
// text of a KF8 part when the file has one (an AZW3, or the newer half of a hybrid file), else of
// the KF7 part; never both; a KF8 part's skeletons and fragments put together first. Markup is
// reduced to lines, which needs `parseHtml(text)` to answer an HTML document. Throws an Error with
// one of MOBI_TEXTS for a book it cannot read.
export function readMobi(bytes, options) {
  return runSteps(readMobiSteps(bytes, options));
}

// The same in steps (a generator whose value, once done, is the book): a few text records a step,
// then the markup's own steps (mobiTextAndContentsSteps). `openHtml`, when given, answers a parser
// that takes the markup in pieces ({ write(text), close() → document }).
export function* readMobiSteps(bytes, { parseHtml, openHtml }) {
  const part = openPart(bytes);
  const { records, base, header } = part;
  const parts = [];
  for (let i = part.first; i <= part.last; i++) {
    parts.push(part.textRecord(i));
    if ((i - part.first) % RECORDS_PER_STEP === RECORDS_PER_STEP - 1) yield;
  }
  // One decode of the joined bytes, so that a character split between two records stays whole.
  const flow = firstFlow(joinBytes(parts), records, base, header);
  yield;
  const { text, chapters } = yield* mobiTextAndContentsSteps(flow, records, base, header, { isMarkup: (t) => MARKUP_SIGN.test(t), parseHtml, openHtml });
  if (!text.trim()) throw new Error(MOBI_TEXTS.noText);
  return { text, chapters, ...part.names() };
}

// Text records enough for the first pages.
const OPENING_BYTES = 48 * 1024;

// The start of the book ({ text, title, author }), read from its first text records alone, for its
// first pages to be shown while the rest is read: its text is the start of readMobi's. Null for a
// KF8 part, whose text is put together from pieces anywhere in it. Throws as readMobi does.
export function mobiOpening(bytes, { parseHtml }) {
  const part = openPart(bytes);
  if (part.header.kf8) return null;
  const parts = [];
  for (let i = part.first, size = 0; i <= part.last && size < OPENING_BYTES; i++) {
    parts.push(part.textRecord(i));
    size += parts[parts.length - 1].length;
  }
  return { text: openingText(joinBytes(parts), part.header.encoding, { isMarkup: (t) => MARKUP_SIGN.test(t), parseHtml }), ...part.names() };
}
