// FictionBook books reduced to their text: the book title, then every body's titles, paragraphs,
// subtitles, epigraphs, quotations and poems once each, in reading order (a verse a line, a stanza a
// paragraph). Embedded images (base64 `binary` elements) never become text. The file is decoded as
// its XML declaration says, and one that defines entities is refused before it is parsed.

import { decodeXml, refuseXmlEntities } from './xml-text.js';

export const FB2_TEXTS = Object.freeze({
  notWellFormed: 'The file is not well-formed FictionBook XML.',
});

// Link prefixes that many FictionBook files use without declaring them.
const LINK_PREFIXES = ['l', 'xlink'];
const XLINK_NS = 'http://www.w3.org/1999/xlink';

const isParseFailure = (doc) => !doc?.documentElement || doc.getElementsByTagName('parsererror').length > 0;

// The declarations (" xmlns:l=…") of the link prefixes that the text may use undeclared, or ''.
export function linkDeclarations(text) {
  const missing = LINK_PREFIXES.filter((prefix) => text.includes(`${prefix}:`) && !text.includes(`xmlns:${prefix}=`));
  return missing.map((prefix) => ` xmlns:${prefix}="${XLINK_NS}"`).join('');
}

// The text with the link prefixes it uses undeclared declared on its root element.
function withLinkPrefixes(text) {
  const root = /<(?![?!])[^\s/>]+/.exec(text);
  if (!root) return null;
  const declarations = linkDeclarations(text);
  if (!declarations) return null;
  const at = root.index + root[0].length;
  return text.slice(0, at) + declarations + text.slice(at);
}

// source: the file's bytes (an ArrayBuffer or a view), or its text. `parseXml(text)` answers an XML
// document (with a parsererror element when the text is no XML).
export function parseFictionBook(source, parseXml) {
  const text = refuseXmlEntities(typeof source === 'string' ? source : decodeXml(source));
  const doc = parseXml(text);
  if (!isParseFailure(doc)) return doc;
  const declared = withLinkPrefixes(text);
  const second = declared === null ? null : parseXml(declared);
  if (second && !isParseFailure(second)) return second;
  throw new Error(FB2_TEXTS.notWellFormed);
}

// A book longer than this many characters of XML shows its first pages from this many, parsed
// alone, while the rest is read.
const OPENING_CHARS = 64 * 1024;

// The start of a long book ({ text, title, author }) from the first characters of its XML (`text`,
// decoded) alone, for its first pages to be shown while the whole is parsed: its text is the start
// of what fictionBookText gives. `parseXml` must keep what it read before the cut-off end's error,
// as the web engine's parser does. Null for a short book, or when the start gives no body text;
// fails with XmlRefusal as parseFictionBook does.
export function fictionBookOpening(text, parseXml) {
  if (refuseXmlEntities(text).length <= 2 * OPENING_CHARS) return null;
  const start = text.slice(0, OPENING_CHARS);
  const doc = parseXml(withLinkPrefixes(start) ?? start);
  if (!doc?.documentElement || !elementsNamed(doc, 'body').length) return null;
  const { title, text: opening } = fictionBookText(doc);
  return opening.trim() ? { text: opening, title, author: '' } : null;
}

const elementsNamed = (root, name) => Array.from(root.getElementsByTagName('*')).filter((element) => element.localName === name);

// The text of a node, leaving out embedded images.
function textOf(node) {
  if (node.nodeType === 3 || node.nodeType === 4) return node.nodeValue;
  if (node.nodeType !== 1 && node.nodeType !== 9) return '';
  if (node.localName === 'binary') return '';
  let text = '';
  for (let child = node.firstChild; child; child = child.nextSibling) text += textOf(child);
  return text;
}

// The text of the document's first `book-title` element, or null when it has none.
export function namedBookTitle(doc) {
  const [titled] = elementsNamed(doc, 'book-title');
  return titled ? textOf(titled).trim() : null;
}

function bookTitle(doc) {
  const named = namedBookTitle(doc);
  if (named !== null) return named;
  const first = elementsNamed(doc, 'p').find((p) => p.parentNode?.localName === 'title');
  return first ? textOf(first).trim() : '';
}

// A title's paragraphs, one a line ("Chapter 1" and "The Beginning" do not run together).
function titleText(title) {
  const lines = Array.from(title.children).filter((child) => child.localName === 'p').map((p) => textOf(p).trim()).filter(Boolean);
  return lines.length ? lines.join('\n') : textOf(title).trim();
}

// Elements whose text is one paragraph of the book; a verse is one line of its stanza.
const PARAGRAPHS = new Set(['p', 'subtitle', 'text-author', 'date']);
const VERSE = 'v';
const STANZA = 'stanza';
const SECTION = 'section';
const TABLE = 'table';
const CELLS = new Set(['td', 'th']);
const CONTENTS_TITLE_LENGTH = 80;

// A table as lines: a row a line, its cells apart (a tab between them).
function tableText(table) {
  const rows = Array.from(table.children).filter((row) => row.localName === 'tr');
  return rows
    .map((row) => Array.from(row.children).filter((cell) => CELLS.has(cell.localName)).map((cell) => textOf(cell).replace(/\s+/g, ' ').trim()).join('\t'))
    .filter((line) => line.trim())
    .join('\n');
}

// A body's text in document order, written to `out` ({ text, chapters }); a title's own paragraphs
// are part of it, and every other element (sections, epigraphs, quotations, poems, tables) gives the
// text of what it holds. Each section's title is a contents entry at `level` (a section's sections
// one deeper) where `contents` is set: a main body's, not its notes'.
function bodyText(node, out, level, contents) {
  for (let child = node.firstElementChild; child; child = child.nextElementSibling) {
    const name = child.localName;
    if (name === 'title') {
      const lines = titleText(child);
      if (contents && node.localName === SECTION && lines) {
        out.chapters.push({ title: lines.replace(/\s+/g, ' ').slice(0, CONTENTS_TITLE_LENGTH), pos: out.text.length + 1, level });
      }
      out.text += `\n${lines}\n\n`;
    } else if (PARAGRAPHS.has(name) || name === VERSE) {
      const line = textOf(child).trim();
      if (line) out.text += `${line}${name === VERSE ? '\n' : '\n\n'}`;
    } else if (name === TABLE) {
      const rows = tableText(child);
      if (rows) out.text += `${rows}\n\n`;
    } else if (name !== 'binary') {
      bodyText(child, out, name === SECTION && node.localName === SECTION ? level + 1 : level, contents);
      if (name === STANZA) out.text += '\n';
    }
  }
}

// A book's text as it is gathered: its title, then the text of each body in turn given to addBodyText.
export const bookTextStart = (title) => ({ title, text: title ? `${title}\n\n` : '', chapters: [] });

// Adds the text of `body`'s children to `out`: a body's sections given in several bodies of its own
// (each with the same start tag) give what the whole body gives.
export const addBodyText = (body, out) => bodyText(body, out, 0, !body.getAttribute('name'));

// { title, text, chapters } of the text gathered, or null when the bodies gave none.
export function finishBookText({ title, text: gathered, chapters: entries }) {
  if (!gathered.trim()) return null;
  const lead = gathered.length - gathered.trimStart().length;
  const chapters = entries.map((entry) => ({ ...entry, pos: Math.max(0, entry.pos - lead) }));
  return { title, text: gathered.trim(), chapters };
}

// { title, text, chapters } of a parsed FictionBook document. chapters: the sections' titles of the
// main bodies (a body without a name; notes and comments have one), [{ title, pos, level }] with
// pos the offset of the title in the text and level 0 for a body's own sections.
export function fictionBookText(doc) {
  const out = bookTextStart(bookTitle(doc));
  for (const body of elementsNamed(doc, 'body')) addBodyText(body, out);
  return finishBookText(out) ?? { title: out.title, text: textOf(doc).trim(), chapters: [] };
}
