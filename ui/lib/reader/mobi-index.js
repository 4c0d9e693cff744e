// The indexes of a MOBI part (INDX records): the contents index (NCX) of KF7 and KF8 books, and the
// skeleton (SKEL) and fragment (FRAG) indexes by which a KF8 book's markup is put together: each
// skeleton is one document of the book, stored with the fragments that belong inside it after it,
// and each fragment names the position at which it goes in. Every read is bounded by its record; an
// index that does not add up reads as no index, and the book is read as one flow.

// Offsets from the start of an index's first record; all numbers big-endian.
export const INDX_FIELDS = Object.freeze({
  headerLength: 4, idxtOffset: 20, entryCount: 24, encoding: 28, cncxCount: 52,
});
const TAGX_FIELDS = Object.freeze({ length: 4, controlBytes: 8, first: 12 });
// Tags of the indexes' entries.
export const INDEX_TAGS = Object.freeze({
  ncx: { position: 1, label: 3, depth: 4, fragmentPosition: 6 },
  skeleton: { fragmentCount: 1, span: 6 },
  fragment: { file: 3, span: 6 },
});
const UTF8_CODE_PAGE = 65001;
const MAX_NUMBER_BYTES = 5;

const readNumber = (bytes, offset, size) => {
  if (offset < 0 || offset + size > bytes.length) return -1;
  let value = 0;
  for (let at = offset; at < offset + size; at++) value = value * 256 + bytes[at];
  return value;
};
const isMagic = (bytes, text) => bytes.length >= 4 && Array.from(text).every((c, i) => bytes[i] === c.charCodeAt(0));

// A number written forwards, 7 bits a byte, its last byte's top bit set: [value, bytes read].
function forwardNumber(bytes, at, end) {
  let value = 0;
  for (let read = 0; read < MAX_NUMBER_BYTES && at + read < end; read++) {
    const byte = bytes[at + read];
    value = value * 128 + (byte & 0x7f);
    if (byte & 0x80) return [value, read + 1];
  }
  return [-1, 0];
}

function tagTable(record, headerLength) {
  const at = headerLength;
  if (!isMagic(record.subarray(at), 'TAGX')) return null;
  const length = readNumber(record, at + TAGX_FIELDS.length, 4);
  const controlBytes = readNumber(record, at + TAGX_FIELDS.controlBytes, 4);
  if (length < TAGX_FIELDS.first || at + length > record.length || controlBytes < 1) return null;
  const tags = [];
  for (let entry = at + TAGX_FIELDS.first; entry + 4 <= at + length; entry += 4) {
    tags.push({ tag: record[entry], perEntry: record[entry + 1], mask: record[entry + 2], last: record[entry + 3] === 1 });
  }
  return { tags, controlBytes };
}

const bitCount = (mask) => mask.toString(2).replace(/0/g, '').length;
const lowZeros = (mask) => {
  let zeros = 0;
  while (mask && !((mask >> zeros) & 1)) zeros++;
  return zeros;
};

// One entry's tags, Map tag → values; null when they run past the entry.
function entryTags(record, at, end, { tags, controlBytes }) {
  const control = record.subarray(at, at + controlBytes);
  let pos = at + controlBytes;
  if (pos > end) return null;
  let byteIndex = 0;
  const wanted = [];
  for (const { tag, perEntry, mask, last } of tags) {
    if (last) {
      byteIndex++;
      continue;
    }
    const value = (control[byteIndex] ?? 0) & mask;
    if (!value) continue;
    if (value === mask && bitCount(mask) > 1) {
      const [size, read] = forwardNumber(record, pos, end);
      if (read === 0) return null;
      pos += read;
      wanted.push({ tag, bytes: size });
    } else {
      wanted.push({ tag, count: (value >> lowZeros(mask)) * perEntry });
    }
  }
  const found = new Map();
  for (const { tag, count, bytes } of wanted) {
    const values = [];
    const stop = bytes === undefined ? end : Math.min(end, pos + bytes);
    while (bytes === undefined ? values.length < count : pos < stop) {
      const [value, read] = forwardNumber(record, pos, stop);
      if (read === 0) return null;
      values.push(value);
      pos += read;
    }
    found.set(tag, values);
  }
  return found;
}

// The index whose first record is records[first]: { entries: [{ label, tags }], text(offset) }, text
// answering a string of its CNCX records; null when there is none or it is damaged.
export function readIndex(records, first) {
  const head = records[first];
  if (!head || !isMagic(head, 'INDX')) return null;
  const table = tagTable(head, readNumber(head, INDX_FIELDS.headerLength, 4));
  const dataRecords = readNumber(head, INDX_FIELDS.entryCount, 4);
  if (!table || dataRecords < 0 || first + dataRecords >= records.length) return null;
  const encoding = readNumber(head, INDX_FIELDS.encoding, 4) === UTF8_CODE_PAGE ? 'utf-8' : 'windows-1252';
  const entries = [];
  for (let index = first + 1; index <= first + dataRecords; index++) {
    const record = records[index];
    if (!isMagic(record, 'INDX')) return null;
    const idxt = readNumber(record, INDX_FIELDS.idxtOffset, 4);
    const count = readNumber(record, INDX_FIELDS.entryCount, 4);
    if (idxt < 0 || count < 0 || !isMagic(record.subarray(idxt), 'IDXT') || idxt + 4 + 2 * count > record.length) return null;
    const starts = Array.from({ length: count }, (_, i) => readNumber(record, idxt + 4 + 2 * i, 2));
    for (let i = 0; i < count; i++) {
      const at = starts[i];
      const end = i + 1 < count ? starts[i + 1] : idxt;
      if (at >= end || end > record.length) return null;
      const labelEnd = at + 1 + record[at];
      const tags = labelEnd <= end ? entryTags(record, labelEnd, end, table) : null;
      if (!tags) return null;
      entries.push({ label: new TextDecoder('latin1').decode(record.subarray(at + 1, labelEnd)), tags });
    }
  }
  const cncxFirst = first + dataRecords + 1;
  const cncxCount = Math.max(0, readNumber(head, INDX_FIELDS.cncxCount, 4));
  const text = (offset) => {
    const recordIndex = Math.floor(offset / 0x10000);
    const record = recordIndex < cncxCount ? records[cncxFirst + recordIndex] : null;
    if (!record) return '';
    const at = offset % 0x10000;
    const [length, read] = forwardNumber(record, at, record.length);
    if (read === 0) return '';
    return new TextDecoder(encoding).decode(record.subarray(at + read, Math.min(record.length, at + read + length)));
  };
  return { entries, text };
}

// A KF8 markup flow put together: [{ start, bytes }] one per skeleton, in order, each its skeleton
// with its fragments inserted, and `start` its place in the flow (its stretch of the flow has the
// same length put together). Null when either index is missing or they do not fit the flow.
export function assembleKf8(flow, records, base, { skeletonIndex, fragmentIndex }) {
  const skeletons = readIndex(records, base + skeletonIndex);
  const fragments = readIndex(records, base + fragmentIndex);
  if (!skeletons?.entries.length || !fragments) return null;
  const { skeleton: S, fragment: F } = INDEX_TAGS;
  const parts = [];
  let next = 0;
  for (const { tags } of skeletons.entries) {
    const [count] = tags.get(S.fragmentCount) ?? [];
    const [start, length] = tags.get(S.span) ?? [];
    if (!(count >= 0) || !(start >= 0) || !(length >= 0) || start + length > flow.length) return null;
    let bytes = flow.subarray(start, start + length);
    let from = start + length;
    for (let k = 0; k < count; k++) {
      const fragment = fragments.entries[next++];
      const insertAt = Number(fragment?.label) - start;
      const [, fragmentLength] = fragment?.tags.get(F.span) ?? [];
      if (!fragment || !/^\d+$/.test(fragment.label) || !(insertAt >= 0 && insertAt <= bytes.length)) return null;
      if (!(fragmentLength >= 0) || from + fragmentLength > flow.length) return null;
      const joined = new Uint8Array(bytes.length + fragmentLength);
      joined.set(bytes.subarray(0, insertAt));
      joined.set(flow.subarray(from, from + fragmentLength), insertAt);
      joined.set(bytes.subarray(insertAt), insertAt + fragmentLength);
      bytes = joined;
      from += fragmentLength;
    }
    parts.push({ start, bytes });
  }
  return parts;
}

// The contents index's entries, [{ label, position, depth }] in its order: position in the flow
// (KF8: from the fragment and the offset in it where the fragment index is known, else the entry's
// own position). Null without a readable index.
export function contentsEntries(records, base, ncxIndex, fragments = null) {
  const ncx = readIndex(records, base + ncxIndex);
  if (!ncx) return null;
  const T = INDEX_TAGS.ncx;
  return ncx.entries.map(({ tags }) => {
    const [fragment, offset] = tags.get(T.fragmentPosition) ?? [];
    const insert = fragments && fragment !== undefined ? Number(fragments.entries[fragment]?.label) : NaN;
    const position = Number.isFinite(insert) ? insert + (offset ?? 0) : tags.get(T.position)?.[0] ?? -1;
    return { label: ncx.text(tags.get(T.label)?.[0] ?? -1).replace(/\s+/g, ' ').trim(), position, depth: tags.get(T.depth)?.[0] ?? 0 };
  });
}
