// A long FictionBook read in steps, none parsing more than about PIECE_CHARS of its XML: the page's
// XML parser takes no pieces, so the document is cut at element boundaries (between the root's
// children, and between each body's children) and every piece is parsed alone, inside a copy of
// the root's start tag (and its body's), so that it reads its names as in the whole. The pieces and
// the document's frame (prolog, root tags, epilogue) are each well-formed exactly when the whole
// is, since a cut in the middle of a comment, a CDATA section or a tag leaves its piece unclosed.
// A document whose cuts cannot be found, a piece that fails to parse, or a shape the pieces would
// read otherwise than the whole (a document type, a body outside the root's bodies, no book title
// before the first body, no body text) is parsed whole, as parseFictionBook does, with its result
// or failure.

import {
  addBodyText, bookTextStart, fictionBookText, finishBookText, linkDeclarations, namedBookTitle, parseFictionBook,
} from './fb2.js';
import { refuseXmlEntities } from './xml-text.js';

const PIECE_CHARS = 256 * 1024;
const ROOT = 'FictionBook';
const BODY = 'body';

const localName = (name) => name.slice(name.indexOf(':') + 1);
const isParseFailure = (doc) => !doc?.documentElement || doc.getElementsByTagName('parsererror').length > 0;
const bodiesIn = (doc) => doc.getElementsByTagNameNS('*', BODY).length;

// The markup at `at` (a "<"): { end, kind: 'open' | 'close' | 'empty' | 'other', name }, or null when
// it is not closed or is a declaration that content cannot hold.
function markupAt(text, at) {
  const closing = (marker, from) => {
    const found = text.indexOf(marker, from);
    return found === -1 ? null : { end: found + marker.length, kind: 'other' };
  };
  if (text.startsWith('<!--', at)) return closing('-->', at + 4);
  if (text.startsWith('<![CDATA[', at)) return closing(']]>', at + 9);
  if (text.startsWith('<?', at)) return closing('?>', at + 2);
  if (text.startsWith('<!', at)) return null;
  if (text.startsWith('</', at)) {
    const end = text.indexOf('>', at);
    return end === -1 ? null : { end: end + 1, kind: 'close', name: text.slice(at + 2, end).trim() };
  }
  let quote = 0;
  for (let index = at + 1; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    if (quote) {
      if (code === quote) quote = 0;
    } else if (code === 0x22 || code === 0x27) {
      quote = code;
    } else if (code === 0x3e) {
      const name = /^[^\s/>]+/.exec(text.slice(at + 1, Math.min(index, at + 256)))?.[0] ?? '';
      return { end: index + 1, kind: text.charCodeAt(index - 1) === 0x2f ? 'empty' : 'open', name };
    }
  }
  return null;
}

// The end of the element whose start tag ends at `from` (past its end tag), or null when its
// markup cannot be followed. Whether its end tags match is left to the parser.
function elementEnd(text, from) {
  let depth = 1;
  let at = from;
  while (depth) {
    const next = text.indexOf('<', at);
    const markup = next === -1 ? null : markupAt(text, next);
    if (!markup) return null;
    if (markup.kind === 'open') depth += 1;
    else if (markup.kind === 'close') depth -= 1;
    at = markup.end;
  }
  return at;
}

// The content of the element whose start tag ends at `from`, in runs of whole children of about
// `pieceChars` characters: yields { from, to, body } (body: the start tag of the body the run is the content
// of, else null), and answers where the element's end tag starts, or null when the markup cannot
// be followed. `bodyTag`: the element is that body; else its child bodies are cut into runs of
// their own children.
function* childRuns(text, from, pieceChars, bodyTag = null) {
  let runFrom = from;
  let at = from;
  const run = (to) => ({ from: runFrom, to, body: bodyTag });
  for (;;) {
    const next = text.indexOf('<', at);
    const markup = next === -1 ? null : markupAt(text, next);
    if (!markup) return null;
    if (markup.kind === 'close') {
      if (next > runFrom || (bodyTag && runFrom === from)) yield run(next);
      return next;
    }
    if (markup.kind === 'open' && !bodyTag && localName(markup.name) === BODY) {
      if (next > runFrom) yield run(next);
      const contentEnd = yield* childRuns(text, markup.end, pieceChars, text.slice(next, markup.end));
      const close = contentEnd === null ? null : markupAt(text, contentEnd);
      if (close?.name !== markup.name) return null;
      at = close.end;
      runFrom = at;
    } else {
      at = markup.kind === 'open' ? elementEnd(text, markup.end) : markup.end;
      if (at === null) return null;
    }
    if (at - runFrom >= pieceChars) {
      yield run(at);
      runFrom = at;
    }
  }
}

// Yields after each piece parsed; answers what fictionBookText(parseFictionBook(text, parseXml))
// answers (and fails as it fails). `text`: the decoded XML; `parseXml` as parseFictionBook's;
// `pieceChars`: the length of XML a piece is cut at.
export function* readFictionBookSteps(text, parseXml, pieceChars = PIECE_CHARS) {
  refuseXmlEntities(text);
  const read = yield* readInPieces(text, parseXml, pieceChars);
  return read ?? fictionBookText(parseFictionBook(text, parseXml));
}

// The book read in pieces, or null when it must be parsed whole.
function* readInPieces(text, parseXml, pieceChars) {
  let at = 0;
  let root = null;
  while (!root) {
    at = text.indexOf('<', at);
    if (at === -1) return null;
    const markup = markupAt(text, at);
    if (!markup || markup.kind === 'close') return null;
    if (markup.kind !== 'other') root = { ...markup, from: at };
    else at = markup.end;
  }
  if (root.kind !== 'open' || localName(root.name) !== ROOT) return null;
  const declarations = linkDeclarations(text);
  const nameEnd = root.from + 1 + root.name.length;
  const rootTag = text.slice(root.from, nameEnd) + declarations + text.slice(nameEnd, root.end);
  const rootClose = `</${root.name}>`;
  const parsed = (inner) => {
    const doc = parseXml(rootTag + inner + rootClose);
    return isParseFailure(doc) ? null : doc;
  };
  const bodyTagName = (tag) => /^<([^\s/>]+)/.exec(tag)[1];

  let out = null;
  let title = null;
  const runs = childRuns(text, root.end, pieceChars);
  let step = runs.next();
  for (; !step.done; step = runs.next()) {
    const { from, to, body } = step.value;
    const piece = text.slice(from, to);
    const doc = parsed(body ? `${body}${piece}</${bodyTagName(body)}>` : piece);
    if (!doc || bodiesIn(doc) !== (body ? 1 : 0)) return null;
    if (body) {
      if (title === null) return null;
      out ??= bookTextStart(title);
      addBodyText(doc.documentElement.firstElementChild, out);
    } else if (title === null) {
      title = namedBookTitle(doc);
    }
    yield;
  }
  const contentEnd = step.value;
  if (contentEnd === null || !out) return null;
  const frame = parseXml(text.slice(0, root.from) + rootTag + text.slice(contentEnd));
  if (isParseFailure(frame)) return null;
  return finishBookText(out);
}
