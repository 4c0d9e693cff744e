// A book's markup as plain text that keeps its structure: every block ends its line, paragraphs and
// headings stand apart by a blank line, a line break is a line feed, and text inside pre keeps its
// own line breaks and spaces. What a page never shows as text (head, style, title, script and the
// like) gives nothing, wherever it stands. The text-page loader then finds chapters in the lines.

import { runSteps } from './text-pages.js';

// Blocks set apart by a blank line, and blocks that only end their line.
const PARAGRAPH_BLOCKS = new Set([
  'p', 'div', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'pre', 'hr', 'mbp:pagebreak', 'ul', 'ol', 'dl',
  'table', 'section', 'article', 'header', 'footer', 'aside', 'nav', 'main', 'figure', 'address', 'center',
  'body', 'html',
]);
const LINE_BLOCKS = new Set(['li', 'tr', 'dt', 'dd', 'figcaption', 'caption']);
const CELLS = new Set(['td', 'th']);
// Never text: document metadata, styles, scripts, and what only a program would read.
const SILENT = new Set(['head', 'style', 'title', 'script', 'meta', 'link', 'template', 'object', 'embed', 'iframe', 'base']);

// A character put into a book's markup to learn where that place lands in its text (a contents
// entry, a heading): a private-use one, which markupTextWithMarks takes out again.
export const TEXT_MARK = '\uE000';

// A heading's text on one line: a line break in it ("CHAPTER I.<br>Down the Rabbit-Hole") is a
// space, and every run of white space one space.
export function headingText(heading) {
  let text = '';
  const walker = heading.ownerDocument.createTreeWalker(heading, 0x5 /* elements and text */);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === TEXT) text += node.nodeValue;
    else if (tagOf(node) === 'br') text += ' ';
  }
  return text.split(TEXT_MARK).join('').replace(/\s+/g, ' ').trim();
}

const ELEMENT = 1;
const TEXT = 3;
const CDATA = 4;
const PARAGRAPH = 2;
const LINE = 1;

const tagOf = (node) => String(node.localName ?? node.nodeName ?? '').toLowerCase();

// Collects the text: white space runs become one space outside pre, and the breaks asked for
// between two pieces of text are written only when more text follows, so that nested blocks give
// one blank line, not several, and the text neither begins nor ends with one.
class LineWriter {
  constructor() {
    this.parts = [];
    this.pending = 0;
    this.endsWithSpace = true;
    this.pre = 0;
    this.length = 0;
    this.marks = [];
    this.waiting = 0;
  }

  breakAtLeast(count) {
    this.pending = Math.max(this.pending, count);
  }

  lineBreak() {
    this.pending = Math.min(PARAGRAPH, this.pending + 1);
  }

  space() {
    if (!this.endsWithSpace && this.pending === 0) this.write(' ');
  }

  text(raw) {
    const pieces = String(raw).split(TEXT_MARK);
    pieces.forEach((piece, index) => {
      if (index > 0) this.waiting += 1;
      this.piece(piece);
    });
  }

  piece(raw) {
    if (this.pre > 0) {
      const lines = String(raw).replace(/\r\n?/g, '\n');
      if (lines) this.write(lines);
      return;
    }
    let chunk = String(raw).replace(/\s+/g, ' ');
    if (this.endsWithSpace || this.pending > 0) chunk = chunk.replace(/^ /, '');
    if (chunk) this.write(chunk);
  }

  write(chunk) {
    if (this.pending > 0 && this.parts.length) {
      const last = this.parts.length - 1;
      const trimmed = this.parts[last].replace(/ +$/, '');
      this.length -= this.parts[last].length - trimmed.length;
      this.parts[last] = trimmed;
      this.parts.push('\n'.repeat(this.pending));
      this.length += this.pending;
    }
    this.pending = 0;
    for (; this.waiting > 0; this.waiting -= 1) this.marks.push(this.length);
    this.parts.push(chunk);
    this.length += chunk.length;
    this.endsWithSpace = /\s$/.test(chunk);
  }

  result() {
    return this.parts.join('').replace(/ +$/, '');
  }

  // Each mark's offset in the result: where the text after it begins.
  markOffsets(length) {
    return [...this.marks, ...Array(this.waiting).fill(length)].map((offset) => Math.min(offset, length));
  }
}

function enter(node, writer) {
  if (node.nodeType === TEXT || node.nodeType === CDATA) {
    writer.text(node.nodeValue);
    return false;
  }
  if (node.nodeType !== ELEMENT) return false;
  const tag = tagOf(node);
  if (SILENT.has(tag)) return false;
  if (tag === 'br') writer.lineBreak();
  else if (PARAGRAPH_BLOCKS.has(tag)) writer.breakAtLeast(PARAGRAPH);
  else if (LINE_BLOCKS.has(tag)) writer.breakAtLeast(LINE);
  else if (CELLS.has(tag)) writer.space();
  if (tag === 'pre') writer.pre += 1;
  return true;
}

function leave(node, writer) {
  if (node.nodeType !== ELEMENT) return;
  const tag = tagOf(node);
  if (SILENT.has(tag)) return;
  if (tag === 'pre') writer.pre -= 1;
  if (PARAGRAPH_BLOCKS.has(tag)) writer.breakAtLeast(PARAGRAPH);
  else if (LINE_BLOCKS.has(tag)) writer.breakAtLeast(LINE);
  else if (CELLS.has(tag)) writer.space();
}

// The text of a parsed document's body (or of any element). The walk keeps no stack of its own
// calls, so markup nested as deep as a hostile file likes cannot exhaust the script's stack.
export function markupText(root) {
  return runSteps(walkSteps(root, new LineWriter()));
}

// The text as markupText gives it, without the TEXT_MARK characters of the markup's text, and
// where each of them stood: { text, marks } (marks: offsets in the text, in order).
export function markupTextWithMarks(root) {
  return runSteps(markupTextWithMarksSteps(root));
}

// The same in steps of a few thousand nodes (a generator whose value, once done, is the result).
export function* markupTextWithMarksSteps(root) {
  const writer = new LineWriter();
  const text = yield* walkSteps(root, writer);
  return { text, marks: writer.markOffsets(text.length) };
}

const NODES_PER_STEP = 4096;

function* walkSteps(root, writer) {
  if (!root) return '';
  let node = root.firstChild;
  let count = 0;
  while (node) {
    if (++count === NODES_PER_STEP) {
      count = 0;
      yield;
    }
    if (enter(node, writer) && node.firstChild) {
      node = node.firstChild;
      continue;
    }
    leave(node, writer);
    while (!node.nextSibling) {
      node = node.parentNode;
      if (!node || node === root) return writer.result();
      leave(node, writer);
    }
    node = node.nextSibling;
  }
  return writer.result();
}

// Markup parsed in steps (a generator whose value, once done, is the document): whole by
// `parseHtml(markup)`, or, with `openHtml()` (a parser that takes markup in pieces: { write(text),
// close() → document }), a piece a step, never cut between the two halves of a character or of a
// line break, which a parser reads as one.
const PARSE_PIECE = 128 * 1024;

export function* parseHtmlSteps(markup, { parseHtml, openHtml }) {
  if (!openHtml) return parseHtml(markup);
  const parser = openHtml();
  for (let at = 0; at < markup.length;) {
    let end = Math.min(markup.length, at + PARSE_PIECE);
    while (end < markup.length && (/[\uDC00-\uDFFF]/.test(markup[end]) || markup[end - 1] === '\r')) end++;
    parser.write(markup.slice(at, end));
    at = end;
    yield;
  }
  return parser.close();
}
