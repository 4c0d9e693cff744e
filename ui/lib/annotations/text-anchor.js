// Finding a highlight's text again in the text of a page, at the place the reader selected it.
//
// Texts are compared folded: letters lower-cased and stripped of accents, white space left out.
// White space is left out, not merely collapsed, because a selection's text and the page's text
// nodes disagree on it wherever the selection crosses an element boundary: the selection says
// "\n\n" between two paragraphs whose nodes hold no white space at all between them, and a PDF text
// layer has no space where a line ends after a word.
//
// A text that occurs several times on a page is told apart by its occurrence: the index, among the
// non-overlapping occurrences from the start of the page, of the one the reader selected.

// Shorter needles would match all over a page.
export const MIN_NEEDLE_LENGTH = 3;
// Tried in turn after the whole text: a long highlight whose whole text no longer matches (the
// markup around it changed) is shown over the first characters that still do.
const PREFIX_LENGTHS = [120, 60, 30];

const WHITE_SPACE = /\s/;
const COMBINING_MARK = /\p{M}/u;
const foldCache = new Map();

function foldUnit(unit) {
  let folded = foldCache.get(unit);
  if (folded === undefined) {
    if (WHITE_SPACE.test(unit) || COMBINING_MARK.test(unit)) folded = '';
    else folded = unit.normalize('NFD').charAt(0).toLowerCase().charAt(0);
    foldCache.set(unit, folded);
  }
  return folded;
}

// The folded text and, for each of its characters, the offset of the raw character it came from.
export function foldText(raw) {
  const text = String(raw ?? '');
  let folded = '';
  const offsets = [];
  for (let i = 0; i < text.length; i += 1) {
    const unit = foldUnit(text[i]);
    if (unit) {
      folded += unit;
      offsets.push(i);
    }
  }
  return { text: folded, offsets };
}

// Starts of the non-overlapping occurrences of needle in text, leftmost first.
export function findOccurrences(text, needle) {
  const starts = [];
  if (!needle) return starts;
  for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + needle.length)) starts.push(at);
  return starts;
}

function rawRange(folded, start, length) {
  return { start: folded.offsets[start], end: folded.offsets[start + length - 1] + 1 };
}

// How many folded characters come before the raw offset (by binary search over their raw offsets).
export function foldedBefore(folded, rawOffset) {
  let low = 0;
  let high = folded.offsets.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (folded.offsets[middle] < rawOffset) low = middle + 1;
    else high = middle;
  }
  return low;
}

// Which occurrence of searchText in the page's text (folded by foldText) the selection starting at
// rawOffset is: the first occurrence that ends after that point. Null when the text does not occur.
export function occurrenceAt(folded, searchText, rawOffset) {
  const needle = foldText(searchText).text;
  if (needle.length < MIN_NEEDLE_LENGTH) return null;
  const starts = findOccurrences(folded.text, needle);
  if (starts.length === 0) return null;
  const before = foldedBefore(folded, rawOffset);
  const index = starts.findIndex((start) => start + needle.length > before);
  return index === -1 ? starts.length - 1 : index;
}

// The raw range of searchText in the page's text: the given occurrence of the whole text when the
// page has it, else its first occurrence, else the first occurrence of its first 120, 60 or 30
// characters. Null when none of them is there.
export function locateText(folded, searchText, occurrence = null) {
  const search = String(searchText ?? '');
  const lengths = [search.length, ...PREFIX_LENGTHS].filter((length, i, all) => length > 0 && length <= search.length && all.indexOf(length) === i);
  for (const [i, length] of lengths.entries()) {
    const needle = foldText(search.slice(0, length)).text;
    if (needle.length < MIN_NEEDLE_LENGTH) continue;
    const starts = findOccurrences(folded.text, needle);
    if (starts.length === 0) continue;
    const wanted = i === 0 && Number.isInteger(occurrence) && occurrence < starts.length ? occurrence : 0;
    return rawRange(folded, starts[wanted], needle.length);
  }
  return null;
}

// The parts of the page's text nodes (each given by its start and end in the page's text) that the
// raw range covers: [{ index, from, to }] with offsets inside each node.
export function nodeParts(nodes, { start, end }) {
  const parts = [];
  for (const [index, node] of nodes.entries()) {
    if (node.end <= start) continue;
    if (node.start >= end) break;
    const from = Math.max(start, node.start) - node.start;
    const to = Math.min(end, node.end) - node.start;
    if (to > from) parts.push({ index, from, to });
  }
  return parts;
}
