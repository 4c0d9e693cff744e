// Where each chapter's text lies in the book's whole text, so that one pass over the lower-cased
// whole tokenises the chapters and counts the book's words at once. A chapter is placed only where
// the slice gives exactly the tokens of the chapter's own text: lower-casing keeps every offset, and
// no token runs across the chapter's edges.

const PROBE_CHARS = 64;

// A character that tokenize keeps inside a token, once lower-cased: a to z, a digit, an apostrophe
// (straight or curly) or a hyphen.
function isTokenCode(code) {
  return (code >= 97 && code <= 122) || (code >= 48 && code <= 57) || code === 39 || code === 45 || code === 0x2018 || code === 0x2019;
}

// True when a token of the whole would run across `at`.
function splitsToken(lower, at) {
  return at > 0 && at < lower.length && isTokenCode(lower.charCodeAt(at - 1)) && isTokenCode(lower.charCodeAt(at));
}

// { lower, spans } where spans[i] is chapter i's { start, end } in the whole text (null for a chapter
// without text), the chapters in order and apart; null when some chapter cannot be placed so.
export function placeChapters(fullText, chapters) {
  if (typeof fullText !== 'string' || !Array.isArray(chapters)) return null;
  const lower = fullText.toLowerCase();
  if (lower.length !== fullText.length) return null;
  const spans = [];
  let cursor = 0;
  for (const chapter of chapters) {
    const text = chapter?.text;
    if (typeof text !== 'string' || text === '') {
      spans.push(null);
      continue;
    }
    const start = fullText.indexOf(text.slice(0, PROBE_CHARS), cursor);
    if (start < 0 || !fullText.startsWith(text, start)) return null;
    const end = start + text.length;
    if (splitsToken(lower, start) || splitsToken(lower, end)) return null;
    spans.push({ start, end });
    cursor = end;
  }
  return { lower, spans };
}

// The stretches of the whole text that lie in no placed chapter, as { start, end }.
export function gapsBetween(spans, length) {
  const gaps = [];
  let cursor = 0;
  for (const span of spans) {
    if (!span) continue;
    if (span.start > cursor) gaps.push({ start: cursor, end: span.start });
    cursor = span.end;
  }
  if (cursor < length) gaps.push({ start: cursor, end: length });
  return gaps;
}
