// The TrueType face a PDF embeds: every glyph id of the face kept (jsPDF writes glyph ids as the
// character codes of its Identity-H text), outlines only for the glyphs the document drew. It
// stands in for jsPDF's own subsetter, which copies the face's tables into plain arrays a byte at a
// time (about a microsecond a byte: 0.2 to 0.6 s for each face in each document); this one copies
// with typed arrays and leaves out the glyph names of the post table, which no viewer needs.

const HEAD = { checksumAdjustment: 8, indexToLocFormat: 50 };
const HHEA_METRICS = 34;
const MAXP_GLYPHS = 4;
const POST_HEADER_LENGTH = 32;
// Composite glyph flags: the component's arguments are words; a scale; an x and y scale; a 2 by 2.
const COMPOSITE = { argWords: 0x1, scale: 0x8, more: 0x20, xyScale: 0x40, twoByTwo: 0x80 };
const COPIED = ['cmap', 'hhea', 'hmtx', 'maxp', 'name', 'OS/2'];

function tables(view) {
  const found = new Map();
  const count = view.getUint16(4);
  for (let index = 0; index < count; index += 1) {
    const at = 12 + index * 16;
    const tag = String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
    found.set(tag, { offset: view.getUint32(at + 8), length: view.getUint32(at + 12) });
  }
  return found;
}

function checksum(bytes) {
  const padded = new Uint8Array((bytes.length + 3) & ~3);
  padded.set(bytes);
  const view = new DataView(padded.buffer);
  let sum = 0;
  for (let at = 0; at < padded.length; at += 4) sum = (sum + view.getUint32(at)) >>> 0;
  return sum;
}

// The glyphs to keep: the used ones and, through composite glyphs, the glyphs they are made of.
function keptGlyphs(view, glyf, extentOf, used) {
  const kept = new Set([0]);
  const pending = [...used];
  while (pending.length > 0) {
    const glyph = pending.pop();
    if (kept.has(glyph) && glyph !== 0) continue;
    kept.add(glyph);
    const [start, end] = extentOf(glyph);
    if (end - start < 10 || view.getInt16(glyf + start) >= 0) continue;
    let at = glyf + start + 10;
    for (;;) {
      const flags = view.getUint16(at);
      pending.push(view.getUint16(at + 2));
      at += 4 + (flags & COMPOSITE.argWords ? 4 : 2);
      if (flags & COMPOSITE.scale) at += 2;
      else if (flags & COMPOSITE.xyScale) at += 4;
      else if (flags & COMPOSITE.twoByTwo) at += 8;
      if (!(flags & COMPOSITE.more)) break;
    }
  }
  return kept;
}

// bytes: the face's file; used: the glyph ids drawn. Answers the embedded font's bytes.
export function subsetFont(bytes, used) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const found = tables(view);
  const slice = (tag) => bytes.subarray(found.get(tag).offset, found.get(tag).offset + found.get(tag).length);
  const head = found.get('head').offset;
  const loca = found.get('loca').offset;
  const glyf = found.get('glyf').offset;
  const longOffsets = view.getInt16(head + HEAD.indexToLocFormat) === 1;
  const glyphCount = view.getUint16(found.get('maxp').offset + 4);
  const offsetOf = (glyph) => (longOffsets ? view.getUint32(loca + glyph * 4) : view.getUint16(loca + glyph * 2) * 2);
  const extentOf = (glyph) => (glyph < glyphCount ? [offsetOf(glyph), offsetOf(glyph + 1)] : [0, 0]);
  const kept = keptGlyphs(view, glyf, extentOf, new Set(used));

  let glyfLength = 0;
  for (const glyph of kept) {
    const [start, end] = extentOf(glyph);
    glyfLength += (end - start + 3) & ~3;
  }
  const newGlyf = new Uint8Array(glyfLength);
  const newLoca = new Uint8Array((glyphCount + 1) * 4);
  const locaView = new DataView(newLoca.buffer);
  let at = 0;
  for (let glyph = 0; glyph < glyphCount; glyph += 1) {
    locaView.setUint32(glyph * 4, at);
    if (!kept.has(glyph)) continue;
    const [start, end] = extentOf(glyph);
    newGlyf.set(bytes.subarray(glyf + start, glyf + end), at);
    at += (end - start + 3) & ~3;
  }
  locaView.setUint32(glyphCount * 4, at);

  const newHead = slice('head').slice();
  const headView = new DataView(newHead.buffer);
  headView.setUint32(HEAD.checksumAdjustment, 0);
  headView.setInt16(HEAD.indexToLocFormat, 1);
  const post = slice('post').slice(0, POST_HEADER_LENGTH);
  new DataView(post.buffer).setUint32(0, 0x00030000);

  const out = new Map([['glyf', newGlyf], ['head', newHead], ['loca', newLoca], ['post', post]]);
  for (const tag of COPIED) if (found.has(tag)) out.set(tag, slice(tag));
  return writeFont([...out].sort(([a], [b]) => (a < b ? -1 : 1)));
}

// A file as a string of one character per byte, the form in which jsPDF takes a TrueType file as it
// is (base64 it decodes again for each document).
export function binaryString(bytes) {
  const parts = [];
  for (let at = 0; at < bytes.length; at += 0x8000) parts.push(String.fromCharCode(...bytes.subarray(at, at + 0x8000)));
  return parts.join('');
}

// A face of the same names and metrics with one empty glyph and no characters: what a document
// parses in place of a face whose parse is already at hand (see pdf-text.js).
export function standInFont(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const found = tables(view);
  const copy = (tag) => bytes.slice(found.get(tag).offset, found.get(tag).offset + found.get(tag).length);
  const head = copy('head');
  new DataView(head.buffer).setInt16(HEAD.indexToLocFormat, 1);
  const hhea = copy('hhea');
  new DataView(hhea.buffer).setUint16(HHEA_METRICS, 1);
  const maxp = copy('maxp');
  new DataView(maxp.buffer).setUint16(MAXP_GLYPHS, 1);
  const post = copy('post').slice(0, POST_HEADER_LENGTH);
  new DataView(post.buffer).setUint32(0, 0x00030000);
  // A Windows Unicode map of format 4 with the one closing segment every such map ends with.
  const cmap = new Uint8Array(36);
  const cmapView = new DataView(cmap.buffer);
  cmapView.setUint16(2, 1);
  cmapView.setUint16(4, 3);
  cmapView.setUint16(6, 1);
  cmapView.setUint32(8, 12);
  [4, 24, 0, 2, 2, 0, 0, 0xffff, 0, 0xffff, 1, 0].forEach((value, index) => cmapView.setUint16(12 + index * 2, value));
  const out = new Map([
    ['cmap', cmap], ['glyf', new Uint8Array(0)], ['head', head], ['hhea', hhea], ['hmtx', copy('hmtx').slice(0, 4)],
    ['loca', new Uint8Array(8)], ['maxp', maxp], ['post', post],
  ]);
  for (const tag of ['name', 'OS/2']) if (found.has(tag)) out.set(tag, copy(tag));
  return writeFont([...out].sort(([a], [b]) => (a < b ? -1 : 1)));
}

// The sfnt file of the tables (sorted by tag), the head table's checksum adjustment set last.
function writeFont(entries) {
  const directoryLength = 12 + entries.length * 16;
  const total = entries.reduce((sum, [, data]) => sum + ((data.length + 3) & ~3), directoryLength);
  const file = new Uint8Array(total);
  const view = new DataView(file.buffer);
  const power = 2 ** Math.floor(Math.log2(entries.length));
  view.setUint32(0, 0x00010000);
  view.setUint16(4, entries.length);
  view.setUint16(6, power * 16);
  view.setUint16(8, Math.log2(power));
  view.setUint16(10, entries.length * 16 - power * 16);
  let offset = directoryLength;
  let headOffset = 0;
  entries.forEach(([tag, data], index) => {
    const record = 12 + index * 16;
    for (let n = 0; n < 4; n += 1) view.setUint8(record + n, tag.charCodeAt(n));
    view.setUint32(record + 4, checksum(data));
    view.setUint32(record + 8, offset);
    view.setUint32(record + 12, data.length);
    file.set(data, offset);
    if (tag === 'head') headOffset = offset;
    offset += (data.length + 3) & ~3;
  });
  view.setUint32(headOffset + HEAD.checksumAdjustment, (0xb1b0afba - checksum(file)) >>> 0);
  return file;
}
