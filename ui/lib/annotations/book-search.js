// Searching the open book's text: the hits of a query, their contexts and approximate pages, and the
// pieces of a context that the query matches.
//
// A book's text is lower-cased once and kept (`lowerCaseIndex`), never at each keystroke. Lower-casing
// can lengthen the text ("İ" becomes "i" and a combining dot), so the index keeps, where that happens,
// the raw offset of every lower-cased position: hits are always offsets of the raw text.

import { findOccurrences, foldText, foldedBefore } from './text-anchor.js';

export const MAX_HITS = 100;
export const CONTEXT_RADIUS = 60;

// The lower-cased text, and `rawAt` (raw offset of each lower-cased offset, one entry past the end)
// or null when the lower-cased text is as long as the raw one and offsets agree.
export function lowerCaseIndex(text) {
  const raw = String(text);
  const lower = raw.toLowerCase();
  if (lower.length === raw.length) return { text: raw, lower, rawAt: null };
  // Lowered code point by code point, so that every lowered piece is known to come from one raw one.
  const pieces = [];
  const rawAt = [];
  let offset = 0;
  for (const char of raw) {
    const lowered = char.toLowerCase();
    pieces.push(lowered);
    for (let i = 0; i < lowered.length; i += 1) rawAt.push(offset);
    offset += char.length;
  }
  rawAt.push(offset);
  return { text: raw, lower: pieces.join(''), rawAt: Int32Array.from(rawAt) };
}

function rawStart(index, lowerOffset) {
  return index.rawAt ? index.rawAt[lowerOffset] : lowerOffset;
}

// A match may end inside the lowered form of one raw character: it then takes in that whole character.
function rawEnd(index, lowerEnd) {
  const { rawAt } = index;
  if (!rawAt) return lowerEnd;
  let end = lowerEnd;
  while (end < rawAt.length - 1 && rawAt[end] === rawAt[end - 1]) end += 1;
  return rawAt[end];
}

// The raw spans [start, end) of the query's matches, from the start, none overlapping, at most `limit`.
export function findMatches(index, query, limit = Infinity) {
  const needle = String(query).toLowerCase();
  const spans = [];
  if (!needle) return spans;
  let from = 0;
  while (spans.length < limit) {
    const at = index.lower.indexOf(needle, from);
    if (at < 0) break;
    spans.push({ start: rawStart(index, at), end: rawEnd(index, at + needle.length) });
    from = at + needle.length;
  }
  return spans;
}

// The text around a match, line breaks made spaces.
export function hitContext(text, start, end, radius = CONTEXT_RADIUS) {
  return text.slice(Math.max(0, start - radius), Math.min(text.length, end + radius)).replace(/\r\n|\r|\n/g, ' ');
}

// The PDF page (1-based) whose start offset is the largest one not greater than pos.
export function pdfPageOf(offsets, pos) {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = Math.floor((lo + hi + 1) / 2);
    if (offsets[mid] <= pos) lo = mid;
    else hi = mid - 1;
  }
  return lo + 1;
}

// The text page a character falls on, taking the pages as equal shares of the text.
export function textPageOf(pos, textLength, pageCount) {
  return Math.max(1, Math.ceil((pos / textLength) * pageCount));
}

// How hits of this book find their page: by the PDF's page offsets, by its text pages, or not at all.
export function pageFinder({ pdfPageOffsets, txtPageCount, textLength }) {
  if (pdfPageOffsets?.length) return (pos) => pdfPageOf(pdfPageOffsets, pos);
  if (txtPageCount > 0) return (pos) => textPageOf(pos, textLength, txtPageCount);
  return () => null;
}

// The section (of items { start, end, ... } in text order) that holds the character at pos, or null.
export function sectionOfOffset(sections, pos) {
  if (!sections?.length) return null;
  const section = sections[pdfPageOf(sections.map(({ start }) => start), pos) - 1];
  return section.start <= pos && pos < section.end ? section : null;
}

// A hit found in one text is found again in a page whose text nodes hold the same words with other
// white space (a document's body against its collapsed text): by its index among the query's
// folded occurrences, counted from the start. The index of the occurrence starting at rawOffset in
// text, or null when the query has none there.
export function occurrenceOfHit(text, query, rawOffset) {
  const needle = foldText(query).text;
  if (!needle) return null;
  const folded = foldText(text);
  const before = foldedBefore(folded, rawOffset);
  const index = findOccurrences(folded.text, needle).findIndex((start) => start + needle.length > before);
  return index === -1 ? null : index;
}

// The raw offset in text where the query's folded occurrence of that index starts, or null.
export function offsetOfOccurrence(text, query, occurrence) {
  const needle = foldText(query).text;
  if (!needle || !Number.isInteger(occurrence) || occurrence < 0) return null;
  const folded = foldText(text);
  const start = findOccurrences(folded.text, needle)[occurrence];
  return start === undefined ? null : folded.offsets[start];
}

// The hits of the trimmed query in the indexed text: { pos, ctx, query, approxPage }.
export function searchIndex(index, query, pageOf = () => null, limit = MAX_HITS) {
  return findMatches(index, query, limit).map(({ start, end }) => ({
    pos: start,
    ctx: hitContext(index.text, start, end),
    query,
    approxPage: pageOf(start),
  }));
}

// The context cut into pieces, in order, each { text, match }: the query's matches are found in the
// raw context (never in an escaped form of it), so the caller can escape or set each piece as text.
export function contextPieces(context, query) {
  const index = lowerCaseIndex(context);
  const pieces = [];
  let at = 0;
  for (const { start, end } of findMatches(index, query)) {
    if (start > at) pieces.push({ text: context.slice(at, start), match: false });
    pieces.push({ text: context.slice(start, end), match: true });
    at = end;
  }
  if (at < context.length) pieces.push({ text: context.slice(at), match: false });
  return pieces;
}

// "No results", "1 result found", "{n} results found".
export function resultCountText(count) {
  if (count === 0) return 'No results';
  return count === 1 ? '1 result found' : `${count} results found`;
}
