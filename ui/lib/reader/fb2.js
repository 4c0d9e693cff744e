// FictionBook books reduced to their text: the book title, then every body's titles and paragraphs
// once each, in reading order. Embedded images (base64 `binary` elements) never become text.

export const FB2_TEXTS = Object.freeze({
  notWellFormed: 'The file is not well-formed FictionBook XML.',
});

// Link prefixes that many FictionBook files use without declaring them.
const LINK_PREFIXES = ['l', 'xlink'];
const XLINK_NS = 'http://www.w3.org/1999/xlink';

const isParseFailure = (doc) => !doc?.documentElement || doc.getElementsByTagName('parsererror').length > 0;

// The text with the link prefixes it uses undeclared declared on its root element.
function withLinkPrefixes(text) {
  const root = /<(?![?!])[^\s/>]+/.exec(text);
  if (!root) return null;
  const missing = LINK_PREFIXES.filter((prefix) => text.includes(`${prefix}:`) && !text.includes(`xmlns:${prefix}=`));
  if (!missing.length) return null;
  const declarations = missing.map((prefix) => ` xmlns:${prefix}="${XLINK_NS}"`).join('');
  const at = root.index + root[0].length;
  return text.slice(0, at) + declarations + text.slice(at);
}

// `parseXml(text)` answers an XML document (with a parsererror element when the text is no XML).
export function parseFictionBook(text, parseXml) {
  const doc = parseXml(text);
  if (!isParseFailure(doc)) return doc;
  const declared = withLinkPrefixes(text);
  const second = declared === null ? null : parseXml(declared);
  if (second && !isParseFailure(second)) return second;
  throw new Error(FB2_TEXTS.notWellFormed);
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

function bookTitle(doc) {
  const [titled] = elementsNamed(doc, 'book-title');
  if (titled) return textOf(titled).trim();
  const first = elementsNamed(doc, 'p').find((p) => p.parentNode?.localName === 'title');
  return first ? textOf(first).trim() : '';
}

// A title's paragraphs, one a line ("Chapter 1" and "The Beginning" do not run together).
function titleText(title) {
  const lines = Array.from(title.children).filter((child) => child.localName === 'p').map((p) => textOf(p).trim()).filter(Boolean);
  return lines.length ? lines.join('\n') : textOf(title).trim();
}

// A body's titles and paragraphs in document order; a title's own paragraphs are part of it.
function bodyText(node) {
  let text = '';
  for (let child = node.firstElementChild; child; child = child.nextElementSibling) {
    if (child.localName === 'title') {
      text += `\n${titleText(child)}\n\n`;
    } else if (child.localName === 'p') {
      const paragraph = textOf(child).trim();
      if (paragraph) text += `${paragraph}\n\n`;
    } else if (child.localName !== 'binary') {
      text += bodyText(child);
    }
  }
  return text;
}

// { title, text } of a parsed FictionBook document.
export function fictionBookText(doc) {
  const title = bookTitle(doc);
  const bodies = elementsNamed(doc, 'body').map(bodyText).join('');
  const text = (title ? `${title}\n\n` : '') + bodies;
  return { title, text: (text.trim() ? text : textOf(doc)).trim() };
}
