// Which characters a TrueType face has glyphs for, read from its own character map and outlines: the
// build writes this beside the PDF faces so that the page picks a face for each character without
// loading it. A character mapped to an empty outline counts only when it is a space (some faces map
// characters they do not draw: NanumSquare lists every Hangul syllable and draws a fifth of them).

// The table directory of an sfnt file: offset 4 holds the table count, the records follow at 12.
const TABLE_RECORD = { at: 12, length: 16, tag: 0, offset: 8 };
// Character-map subtables in the order they are preferred: Windows full Unicode, Unicode full
// repertoire, Windows BMP, Unicode BMP.
const PREFERRED = [[3, 10, 12], [0, 4, 12], [3, 1, 4], [0, 3, 4]];

export class FontCoverageError extends Error {}

function tableOffset(view, wanted) {
  const count = view.getUint16(4);
  for (let index = 0; index < count; index += 1) {
    const at = TABLE_RECORD.at + index * TABLE_RECORD.length;
    const tag = String.fromCharCode(...[0, 1, 2, 3].map((n) => view.getUint8(at + TABLE_RECORD.tag + n)));
    if (tag === wanted) return view.getUint32(at + TABLE_RECORD.offset);
  }
  throw new FontCoverageError(`the font has no ${wanted} table`);
}

// Format 12: groups of (first code, last code, first glyph).
function format12(view, at, add) {
  const groups = view.getUint32(at + 12);
  for (let index = 0; index < groups; index += 1) {
    const group = at + 16 + index * 12;
    const first = view.getUint32(group);
    const last = view.getUint32(group + 4);
    const glyph = view.getUint32(group + 8);
    for (let code = first; code <= last; code += 1) add(code, glyph + code - first);
  }
}

// Format 4: segments of end codes, start codes, deltas and glyph-array offsets; a looked-up index
// of 0 stays 0 (no glyph).
function format4(view, at, add) {
  const segments = view.getUint16(at + 6) / 2;
  const ends = at + 14;
  const starts = ends + segments * 2 + 2;
  const deltas = starts + segments * 2;
  const rangeOffsets = deltas + segments * 2;
  for (let segment = 0; segment < segments; segment += 1) {
    const start = view.getUint16(starts + segment * 2);
    const end = view.getUint16(ends + segment * 2);
    const delta = view.getUint16(deltas + segment * 2);
    const rangeOffsetAt = rangeOffsets + segment * 2;
    const rangeOffset = view.getUint16(rangeOffsetAt);
    if (start === 0xffff) continue;
    for (let code = start; code <= end; code += 1) {
      let glyph;
      if (rangeOffset === 0) glyph = (code + delta) & 0xffff;
      else {
        const glyphAt = rangeOffsetAt + rangeOffset + (code - start) * 2;
        glyph = view.getUint16(glyphAt);
        if (glyph !== 0) glyph = (glyph + delta) & 0xffff;
      }
      add(code, glyph);
    }
  }
}

// Whether a glyph has an outline: its extent in the glyph table (from the location table, short or
// long offsets as the head table says) is not empty.
function outlines(view) {
  const longOffsets = view.getInt16(tableOffset(view, 'head') + 50) === 1;
  const loca = tableOffset(view, 'loca');
  const at = (glyph) => (longOffsets ? view.getUint32(loca + glyph * 4) : view.getUint16(loca + glyph * 2) * 2);
  const glyphs = view.getUint16(tableOffset(view, 'maxp') + 4);
  return (glyph) => glyph > 0 && glyph < glyphs && at(glyph + 1) > at(glyph);
}

const SPACE = /\s/u;

// The covered code points as sorted, merged [first, last] ranges.
export function fontCoverage(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const cmap = tableOffset(view, 'cmap');
  const subtables = view.getUint16(cmap + 2);
  const found = new Map();
  for (let index = 0; index < subtables; index += 1) {
    const record = cmap + 4 + index * 8;
    const at = cmap + view.getUint32(record + 4);
    found.set(`${view.getUint16(record)}/${view.getUint16(record + 2)}/${view.getUint16(at)}`, at);
  }
  const choice = PREFERRED.find(([platform, encoding, format]) => found.has(`${platform}/${encoding}/${format}`));
  if (!choice) throw new FontCoverageError('the font has no Unicode character map');
  const drawn = outlines(view);
  const codes = [];
  const add = (code, glyph) => {
    if (glyph !== 0 && (drawn(glyph) || SPACE.test(String.fromCodePoint(code)))) codes.push(code);
  };
  (choice[2] === 12 ? format12 : format4)(view, found.get(choice.join('/')), add);
  codes.sort((a, b) => a - b);
  const ranges = [];
  for (const code of codes) {
    const previous = ranges[ranges.length - 1];
    if (previous && code <= previous[1] + 1) previous[1] = Math.max(previous[1], code);
    else ranges.push([code, code]);
  }
  return ranges;
}
