// HUFF/CDIC, the Mobipocket compression of dictionary phrases under a canonical Huffman code. The
// HUFF record holds the code tables: a cache of 256 words indexed by a code's first 8 bits (its
// length, whether that length is final, and the top code of that length) and, for lengths 1 to 32,
// the lowest and top codes. The CDIC records hold the phrases, numbered across all of them; a phrase
// is either literal bytes or itself compressed with the same code, and is unpacked once when first
// used. A damaged or hostile table ends in one clear message, never in a loop, a deep recursion or
// a read past a record.

export const HUFF_DAMAGED = 'The book\u2019s HUFF/CDIC compression tables are damaged.';

// Offsets from the start of each record; all numbers big-endian.
export const HUFF_FIELDS = Object.freeze({
  magic: { offset: 0, size: 4 },
  cacheOffset: { offset: 8, size: 4 },
  limitsOffset: { offset: 12, size: 4 },
});
export const CDIC_FIELDS = Object.freeze({
  magic: { offset: 0, size: 4 },
  headerLength: { offset: 4, size: 4 },
  phraseCount: { offset: 8, size: 4 },
  codeBits: { offset: 12, size: 4 },
});
const HUFF_MAGIC = 0x48554646; // "HUFF"
const CDIC_MAGIC = 0x43444943; // "CDIC"
const CACHE_ENTRIES = 256;
const MAX_CODE_LENGTH = 32;
const LITERAL_FLAG = 0x8000;
// Phrases inside phrases: real books nest two or three deep.
const MAX_NESTING = 32;
const MAX_CDIC_BITS = 16;

const damaged = () => new Error(HUFF_DAMAGED);

function readNumber(bytes, { offset, size }) {
  if (offset < 0 || offset + size > bytes.length) throw damaged();
  let value = 0;
  for (let at = offset; at < offset + size; at++) value = value * 256 + bytes[at];
  return value;
}

const word = (bytes, offset) => readNumber(bytes, { offset, size: 4 });
// The code `raw` of `length` bits at the top of 32, with every bit below set: the highest window
// that starts with it.
const topOfCode = (raw, length) => (raw + 1) * 2 ** (MAX_CODE_LENGTH - length) - 1;

function readTables(huff) {
  if (readNumber(huff, HUFF_FIELDS.magic) !== HUFF_MAGIC) throw damaged();
  const cacheAt = readNumber(huff, HUFF_FIELDS.cacheOffset);
  const limitsAt = readNumber(huff, HUFF_FIELDS.limitsOffset);
  const cacheLength = new Uint8Array(CACHE_ENTRIES);
  const cacheFinal = new Uint8Array(CACHE_ENTRIES);
  const cacheTop = new Float64Array(CACHE_ENTRIES);
  for (let i = 0; i < CACHE_ENTRIES; i++) {
    const value = word(huff, cacheAt + 4 * i);
    const length = value & 0x1f;
    const final = (value & 0x80) !== 0;
    if (length === 0 || (length <= 8 && !final)) throw damaged();
    cacheLength[i] = length;
    cacheFinal[i] = final ? 1 : 0;
    cacheTop[i] = topOfCode(Math.floor(value / 256), length);
  }
  const lowest = new Float64Array(MAX_CODE_LENGTH + 1);
  const top = new Float64Array(MAX_CODE_LENGTH + 1);
  for (let length = 1; length <= MAX_CODE_LENGTH; length++) {
    lowest[length] = word(huff, limitsAt + 8 * (length - 1)) * 2 ** (MAX_CODE_LENGTH - length);
    top[length] = topOfCode(word(huff, limitsAt + 8 * (length - 1) + 4), length);
  }
  return { cacheLength, cacheFinal, cacheTop, lowest, top };
}

// Every phrase as { bytes, literal }, numbered across the CDIC records in order.
function readPhrases(cdics) {
  const phrases = [];
  for (const cdic of cdics) {
    if (readNumber(cdic, CDIC_FIELDS.magic) !== CDIC_MAGIC) throw damaged();
    const headerLength = readNumber(cdic, CDIC_FIELDS.headerLength);
    const total = readNumber(cdic, CDIC_FIELDS.phraseCount);
    const bits = readNumber(cdic, CDIC_FIELDS.codeBits);
    if (bits > MAX_CDIC_BITS) throw damaged();
    const count = Math.min(2 ** bits, total - phrases.length);
    for (let i = 0; i < count; i++) {
      const start = headerLength + readNumber(cdic, { offset: headerLength + 2 * i, size: 2 });
      const flagged = readNumber(cdic, { offset: start, size: 2 });
      const length = flagged & ~LITERAL_FLAG;
      if (start + 2 + length > cdic.length) throw damaged();
      phrases.push({ bytes: cdic.subarray(start + 2, start + 2 + length), literal: (flagged & LITERAL_FLAG) !== 0 });
    }
  }
  return phrases;
}

function joined(parts, size) {
  const out = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    out.set(part.subarray(0, size - at), at);
    at += Math.min(part.length, size - at);
  }
  return out;
}

// A decoder for the book's text records: record bytes in, at most `limit` bytes of text out.
export function huffCdicDecoder(huff, cdics, limit) {
  const tables = readTables(huff);
  const phrases = readPhrases(cdics);
  const unpacked = new Array(phrases.length);
  const opening = new Uint8Array(phrases.length);

  function phrase(index, depth) {
    if (!(index >= 0 && index < phrases.length)) throw damaged();
    const entry = phrases[index];
    if (entry.literal) return entry.bytes;
    if (unpacked[index]) return unpacked[index];
    // A phrase that uses itself, or nests past any real book's depth, is no table.
    if (opening[index] || depth >= MAX_NESTING) throw damaged();
    opening[index] = 1;
    unpacked[index] = unpack(entry.bytes, depth + 1);
    opening[index] = 0;
    return unpacked[index];
  }

  function unpack(data, depth) {
    const { cacheLength, cacheFinal, cacheTop, lowest, top } = tables;
    const bytes = new Uint8Array(data.length + 8);
    bytes.set(data);
    let bitsLeft = data.length * 8;
    let position = 0;
    const parts = [];
    let size = 0;
    while (size < limit) {
      const at = position >>> 3;
      const shift = position & 7;
      const head = ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
      const code = shift ? (((head << shift) | (bytes[at + 4] >>> (8 - shift))) >>> 0) : head;
      const first = code >>> 24;
      let length = cacheLength[first];
      let highest = cacheTop[first];
      if (!cacheFinal[first]) {
        while (length <= MAX_CODE_LENGTH && code < lowest[length]) length++;
        if (length > MAX_CODE_LENGTH) throw damaged();
        highest = top[length];
      }
      position += length;
      bitsLeft -= length;
      if (bitsLeft < 0) break;
      const index = Math.floor((highest - code) / 2 ** (MAX_CODE_LENGTH - length));
      const text = phrase(index, depth);
      parts.push(text);
      size += text.length;
    }
    return joined(parts, Math.min(size, limit));
  }

  return (record) => unpack(record, 0);
}
