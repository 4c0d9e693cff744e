// Where each chapter's text lies in the book's whole text, so that one pass over the whole reads the
// chapters and counts the book's words at once. A chapter is placed only where its stretch of the
// whole gives exactly the tokens of the chapter's own text: lower-casing moves no character, and no
// token runs across the chapter's edges.

import { TOKEN_CHARS, keepsPlacesLowerCased } from '../chrome/tokenize.js';
import { CHAPTER_MAX } from './limits.js';

const PROBE_CHARS = 64;

// True when a token of the whole would run across `at`.
function splitsToken(text, at) {
  return at > 0 && at < text.length && TOKEN_CHARS[text.charCodeAt(at - 1)] !== -1 && TOKEN_CHARS[text.charCodeAt(at)] !== -1;
}

// spans[i]: chapter i's { start, end } in the whole text (null for a chapter without text), the
// chapters in order and apart; null when some chapter's text is not found so.
export function locateChapters(fullText, chapters) {
  if (typeof fullText !== 'string' || !Array.isArray(chapters)) return null;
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
    spans.push({ start, end: start + text.length });
    cursor = start + text.length;
  }
  return spans;
}

// The spans as above, for a whole text that keeps its places lower-cased (and so is read as it is);
// null when some chapter cannot be placed so that its stretch gives exactly its own tokens. `spans`:
// the chapters' places when the caller already located them (a worker is sent them with the text).
export function placeChapters(fullText, chapters, spans = locateChapters(fullText, chapters)) {
  if (!spans || !keepsPlacesLowerCased(fullText)) return null;
  if (spans.some((span) => span && (splitsToken(fullText, span.start) || splitsToken(fullText, span.end)))) return null;
  return spans;
}

// The chapters as a message to a worker that also receives the whole text: { chapters, spans },
// where each chapter found in the text is sent as its title and place rather than a second copy of
// its text, and spans is null when they are sent whole.
export function chaptersAsSpans(fullText, chapters) {
  const spans = locateChapters(fullText, chapters);
  if (!spans) return { chapters, spans: null };
  return { chapters: chapters.map((chapter, i) => (spans[i] ? { title: chapter.title } : chapter)), spans };
}

// The chapters again from that message and the same whole text.
export function chaptersFromSpans(fullText, { chapters, spans }) {
  if (!spans) return chapters;
  return chapters.map((chapter, i) => (spans[i] ? { ...chapter, text: fullText.slice(spans[i].start, spans[i].end) } : chapter));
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

export const hasText = (chapter) => typeof chapter?.text === 'string' && chapter.text !== '';

// The places of the chapters that have text, the first CHAPTER_MAX of them: those of the chapter
// figures and of the keyword spread, and the chapters whose whole texts the analysis reads.
export function chaptersWithText(chapters) {
  const found = [];
  for (let i = 0; i < chapters.length && found.length < CHAPTER_MAX; i += 1) if (hasText(chapters[i])) found.push(i);
  return found;
}

// The chapters the analysis reads when it has no words to count: the first CHAPTER_MAX, and on to the
// last of the first CHAPTER_MAX that have text. A book of endless headings is then handed to the
// analysis as a few dozen chapters rather than as every one of them.
export function chaptersRead(chapters) {
  if (!Array.isArray(chapters)) return chapters;
  const withText = chaptersWithText(chapters);
  return chapters.slice(0, Math.max(CHAPTER_MAX, (withText.at(-1) ?? -1) + 1));
}
