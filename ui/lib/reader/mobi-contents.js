// A MOBI book's markup as text with its contents: the KF8 parts put together (mobi-index.js), the
// places of the contents index's entries marked in the markup and found again in its text, or,
// without an index, the markup's h1 to h3 headings. Entries land on the text's lines, so that the
// text pages map them to pages as they do a heading found in the text.

import {
  TEXT_MARK, headingText, markupText, markupTextWithMarksSteps, parseHtmlSteps,
} from './markup-text.js';
import { assembleKf8, contentsEntries, readIndex } from './mobi-index.js';

// How far back from an entry's place a tag's start is looked for (a place inside a tag moves to
// its end, so that the mark never breaks the tag).
const TAG_LOOK_BACK = 2048;
const HEADINGS = 'h1, h2, h3';
const CONTENTS_TITLE_LENGTH = 80;
const LT = 0x3c;
const GT = 0x3e;

function outsideTag(bytes, position) {
  for (let at = position - 1; at >= Math.max(0, position - TAG_LOOK_BACK); at--) {
    if (bytes[at] === GT) return position;
    if (bytes[at] === LT) {
      const end = bytes.indexOf(GT, position);
      return end < 0 ? bytes.length : end + 1;
    }
  }
  return position;
}

// The bytes decoded, with TEXT_MARK at each of the sorted `places` (none of the book's own).
function decodeMarked(bytes, places, encoding) {
  const decoder = new TextDecoder(encoding);
  const clean = (text) => text.split(TEXT_MARK).join('');
  let text = '';
  let from = 0;
  for (const place of places) {
    text += clean(decoder.decode(bytes.subarray(from, place))) + TEXT_MARK;
    from = place;
  }
  return text + clean(decoder.decode(bytes.subarray(from)));
}

function joinParts(parts) {
  const joined = new Uint8Array(parts.reduce((sum, { bytes }) => sum + bytes.length, 0));
  let at = 0;
  for (const { bytes } of parts) {
    joined.set(bytes, at);
    at += bytes.length;
  }
  return joined;
}

// Where a place of the flow lies in the parts joined: -1 outside them.
function placeInParts(parts, place) {
  let before = 0;
  for (const { start, bytes } of parts) {
    if (place >= start && place < start + bytes.length) return before + place - start;
    before += bytes.length;
  }
  return -1;
}

// { markup (bytes), entries: [{ label, place, level }] sorted by place } of a part's markup flow.
function bookMarkup(flow, records, base, header) {
  const parts = header.kf8 ? assembleKf8(flow, records, base, header) : null;
  const fragments = parts ? readIndex(records, base + header.fragmentIndex) : null;
  const markup = parts ? joinParts(parts) : flow;
  const where = parts ? (place) => placeInParts(parts, place) : (place) => place;
  const entries = (contentsEntries(records, base, header.ncxIndex, fragments) ?? [])
    .map(({ label, position, depth }) => ({ label, place: where(position), level: depth }))
    .filter(({ label, place }) => label && place >= 0 && place < markup.length)
    .map((entry) => ({ ...entry, place: outsideTag(markup, entry.place) }))
    .sort((a, b) => a.place - b.place);
  return { markup, entries };
}

// Each mark's offset moved past the white space that follows it, onto the entry's first line.
const onText = (text, offset) => {
  let at = offset;
  while (at < text.length && /\s/.test(text[at])) at++;
  return at;
};

// { text, chapters: [{ title, pos, level }] } of the book's markup flow, in steps (a generator whose
// value, once done, is the result). `isMarkup(text)` says whether the decoded text is markup;
// `parseHtml(text)` answers an HTML document; `openHtml()`, when given, a parser that takes the
// markup in pieces ({ write(text), close() → document }), which then parses it a piece a step.
export function* mobiTextAndContentsSteps(flow, records, base, header, { isMarkup, parseHtml, openHtml }) {
  const { markup, entries } = bookMarkup(flow, records, base, header);
  const marked = decodeMarked(markup, entries.map(({ place }) => place), header.encoding);
  yield;
  if (!isMarkup(marked)) {
    const plain = marked.split(TEXT_MARK);
    const text = plain.join('');
    let offset = 0;
    const chapters = entries.map(({ label, level }, index) => {
      offset += plain[index].length;
      return { title: label.slice(0, CONTENTS_TITLE_LENGTH), pos: onText(text, offset), level };
    });
    return { text, chapters };
  }
  const doc = yield* parseHtmlSteps(marked, { parseHtml, openHtml });
  if (entries.length) {
    const { text, marks } = yield* markupTextWithMarksSteps(doc.body);
    return { text, chapters: entries.map(({ label, level }, index) => ({ title: label.slice(0, CONTENTS_TITLE_LENGTH), pos: onText(text, marks[index] ?? text.length), level })) };
  }
  // Without a contents index: the markup's own headings, each marked where it begins.
  const headings = Array.from(doc.body?.querySelectorAll(HEADINGS) ?? []).map((heading) => ({ heading, title: headingText(heading) })).filter(({ title }) => title);
  for (const { heading } of headings) heading.prepend(doc.createTextNode(TEXT_MARK));
  yield;
  const { text, marks } = yield* markupTextWithMarksSteps(doc.body);
  const levels = { h1: 0, h2: 1, h3: 2 };
  const top = Math.min(...headings.map(({ heading }) => levels[heading.localName]));
  return {
    text,
    chapters: headings.map(({ heading, title }, index) => ({ title: title.slice(0, CONTENTS_TITLE_LENGTH), pos: onText(text, marks[index]), level: levels[heading.localName] - top })),
  };
}

// The text of the start of a part's text (its first text records' bytes, cut anywhere), as the
// whole text's start: markup reduced to lines, a plain text as it is.
export function openingText(bytes, encoding, { isMarkup, parseHtml }) {
  const text = new TextDecoder(encoding).decode(bytes).split(TEXT_MARK).join('');
  return isMarkup(text) ? markupText(parseHtml(text).body) : text;
}
