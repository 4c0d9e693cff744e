// The pure side of showing an EPUB: the reader's style sheet for the book's documents, the
// reading-system style sheets, how a location finds its spine item, the contents labels and the
// titles of the chapters whose text is extracted.

// Colours by the page's theme (the root element's data-theme; empty is light, anything unknown too).
export const EPUB_THEMES = Object.freeze({
  light: Object.freeze({ ink: '#1a1814', ink2: '#3d3a34', paper: '#faf8f4' }),
  sepia: Object.freeze({ ink: '#2a2018', ink2: '#3d3020', paper: '#f5edd8' }),
  dark: Object.freeze({ ink: '#f0ede6', ink2: '#ccc8be', paper: '#18160f' }),
});

export function epubThemeColors(themeAttribute) {
  return Object.hasOwn(EPUB_THEMES, themeAttribute) ? EPUB_THEMES[themeAttribute] : EPUB_THEMES.light;
}

// The reading-system style sheets, in the order they are linked. The base address they are loaded
// from is a setting; by default the copies built into the program.
export const READIUM_CSS_FILES = Object.freeze([
  Object.freeze({ role: 'before', file: 'ReadiumCSS-before.css' }),
  Object.freeze({ role: 'default', file: 'ReadiumCSS-default.css' }),
  Object.freeze({ role: 'after', file: 'ReadiumCSS-after.css' }),
]);
export const READIUM_CSS_BASE_KEY = 'orvel_readium_css_base';
export const DEFAULT_READIUM_CSS_BASE = '/assets/readium-css/';

// Absolute addresses (a book's document has a base address of its own, so relative ones would not
// do). Only the program's own addresses: the sheets are linked into every book document, whose
// policy loads style sheets from nowhere else, and a base from a crafted backup must not bring
// outside CSS into every book. A stored base that is not the program's, or no address at all,
// falls back to the built-in copies.
export function readiumCssUrls(storedBase, pageUrl) {
  const page = new URL(pageUrl);
  const asBase = (text) => {
    try {
      const url = new URL(String(text).endsWith('/') ? text : `${text}/`, page);
      return url.origin === page.origin && url.protocol === page.protocol && url.host === page.host ? url : null;
    } catch {
      return null;
    }
  };
  const base = (storedBase && asBase(storedBase)) || asBase(DEFAULT_READIUM_CSS_BASE);
  return READIUM_CSS_FILES.map(({ role, file }) => ({ role, href: new URL(file, base).href }));
}

const GENERIC_FAMILIES = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui']);

function fontList(family) {
  const name = String(family || 'Lora').replace(/["\\]/g, '');
  const first = GENERIC_FAMILIES.has(name) ? name : `"${name}"`;
  return `${first}, Georgia, "Times New Roman", serif`;
}

function rule(selector, declarations) {
  return `${selector} { ${declarations.map(([property, value]) => `${property}: ${value} !important;`).join(' ')} }`;
}

const SINGLE_COLUMN = [
  ['column-count', '1'],
  ['-webkit-column-count', '1'],
  ['column-gap', '0'],
  ['column-width', 'auto'],
  ['columns', 'auto'],
  ['overflow-x', 'hidden'],
];

// The inline declarations that hold a document to one column, whatever its own styles ask.
export const SINGLE_COLUMN_DECLARATIONS = Object.freeze(SINGLE_COLUMN.map(([property, value]) => Object.freeze([property, value])));

// Padding of the book's body; also given to the reading-system style sheets, whose scrolled layout
// takes its padding from these variables.
export const EPUB_BODY_PADDING = Object.freeze({ top: '24px', right: '32px', bottom: '24px', left: '32px' });

// The reader's style sheet for every content document: the theme's colours and the typography,
// each declaration important so that it wins over the book's own styles. The reading-system
// variables are set to the same values, so that those style sheets, whose body rules are more
// specific than these, come to the same layout.
export function buildEpubCSS(colors, { fontFamily, fontSize, lineHeight, maxWidth }) {
  const { ink, ink2, paper } = colors;
  const padding = `${EPUB_BODY_PADDING.top} ${EPUB_BODY_PADDING.right}`;
  return [
    rule(':root', [
      ['--RS__textColor', ink],
      ['--RS__backgroundColor', paper],
      ['--RS__linkColor', ink2],
      ['--RS__visitedColor', ink2],
      ['--RS__selectionBackgroundColor', 'rgba(184,134,11,0.3)'],
      ['--RS__defaultLineLength', `${maxWidth}px`],
      ['--RS__pageGutter', EPUB_BODY_PADDING.right],
    ]),
    rule('html, body', [
      ['color', ink],
      ['background-color', paper],
      ['background', paper],
      ['column-count', '1'],
      ['-webkit-column-count', '1'],
      ['column-gap', '0'],
      ['columns', 'auto'],
      ['column-width', 'auto'],
      ['overflow-x', 'hidden'],
      // A reflowed section is as high as its text: a book's fixed height with hidden overflow cut
      // it off mid-paragraph.
      ['height', 'auto'],
      ['max-height', 'none'],
      ['overflow-y', 'visible'],
    ]),
    rule('body', [
      ['font-family', fontList(fontFamily)],
      ['font-size', `${fontSize}px`],
      ['line-height', String(lineHeight)],
      ['padding', padding],
      ['max-width', `${maxWidth}px`],
      ['margin', '0 auto'],
      ['-webkit-font-smoothing', 'antialiased'],
      ['column-count', '1'],
      ['-webkit-column-count', '1'],
      ['word-wrap', 'break-word'],
      ['overflow-wrap', 'break-word'],
    ]),
    rule('*', [['color', 'inherit'], ['background-color', 'transparent']]),
    rule('html, body, div, article, section, main, aside, header, footer, nav, p, li, td, th, blockquote, pre, code, span', [['color', ink]]),
    rule('h1, h2, h3, h4, h5, h6', [['color', ink], ['font-style', 'italic'], ['margin', '1.2em 0 0.4em']]),
    rule('a', [['color', ink2], ['text-decoration', 'underline']]),
    rule('img', [['max-width', '100%'], ['height', 'auto'], ['background', 'transparent']]),
    rule('p', [['margin', '0 0 0.8em']]),
    rule('::selection', [['background', 'rgba(184,134,11,0.3)']]),
  ].join('\n');
}

// The inline declarations of a content document's root: the theme's colours, and the flags that
// tell the reading-system style sheets that the book scrolls (they lay it out in columns of one
// screen's height otherwise) with the reader's padding.
export function rootDeclarations({ ink, paper }) {
  return [
    ['background-color', paper, 'important'],
    ['color', ink, 'important'],
    ['--USER__view', 'readium-scroll-on', ''],
    ['--RS__scrollPaddingTop', EPUB_BODY_PADDING.top, ''],
    ['--RS__scrollPaddingBottom', EPUB_BODY_PADDING.bottom, ''],
    ['--RS__scrollPaddingLeft', EPUB_BODY_PADDING.left, ''],
    ['--RS__scrollPaddingRight', EPUB_BODY_PADDING.right, ''],
  ];
}

function withoutFragment(href) {
  const text = String(href ?? '');
  const hash = text.indexOf('#');
  return hash === -1 ? text : text.slice(0, hash);
}

// The contents key of an address: without its fragment and without a leading "/".
export function tocKey(href) {
  return withoutFragment(href).replace(/^\//, '');
}

// The index of the spine item that a location's href is in: the same address without fragments,
// else one ending with the other at a folder boundary ("Text/ch03.xhtml" and "ch03.xhtml#p12", but
// not "Text/11.xhtml" and "1.xhtml", nor "endnotes.xhtml" and "notes.xhtml"). -1 when none is.
export function spineIndexForHref(spineHrefs, href) {
  const wanted = withoutFragment(href);
  const own = spineHrefs.map(withoutFragment);
  const exact = own.indexOf(wanted);
  if (exact !== -1 || wanted === '') return exact;
  const endsWithPath = (longer, shorter) => shorter !== '' && longer.endsWith(shorter)
    && (longer.length === shorter.length || longer[longer.length - shorter.length - 1] === '/');
  return own.findIndex((item) => endsWithPath(item, wanted) || endsWithPath(wanted, item));
}

function childrenOf(item) {
  return item?.subitems ?? item?.children ?? [];
}

// Contents label by contents key, depth first; the first label given to a key stays.
export function tocLabelMap(toc) {
  const labels = {};
  const visit = (items) => {
    for (const item of items ?? []) {
      const label = String(item?.label ?? item?.title ?? '').trim();
      if (item?.href && label) {
        const key = tocKey(item.href);
        if (!Object.hasOwn(labels, key)) labels[key] = label;
      }
      visit(childrenOf(item));
    }
  };
  visit(toc);
  return labels;
}

export { childrenOf as tocChildren };

export function fileNameOfHref(href) {
  const path = withoutFragment(href);
  return path.slice(path.lastIndexOf('/') + 1);
}

// Runs of white space become one space; the ends are trimmed.
export function collapseWhiteSpace(text) {
  return String(text ?? '').replace(/\s+/g, ' ').trim();
}

// A spine item gives text from this length on, and a chapter only when its text is longer still
// (cover and title pages give neither).
export const MIN_SECTION_TEXT = 80;
export const MIN_CHAPTER_TEXT = 100;

// The title of the chapter of a spine item: its contents label, else the label of its file name,
// else a title made from its idref (or file name), else "Section n". `href` is the item's address
// (for an item read straight from the archive, its path there).
export function chapterTitleFor({ href, idref }, labels, cleanTitle, number) {
  const name = fileNameOfHref(href);
  return labels[tocKey(href)]
    || labels[name]
    || cleanTitle(idref || name)
    || `Section ${number}`;
}

// The name a search hit gives its section: its contents label, else "Chapter n" (n counting the
// sections that give text).
export function sectionLabelFor(href, labels, number) {
  return labels[tocKey(href)] || labels[fileNameOfHref(href)] || `Chapter ${number}`;
}

// The book text and the chapters gathered from the spine items' texts, in spine order: items of
// { text, href, idref, linked, index }; a chapter keeps its item's href when the item is linked (the
// rendition can display it). `sections` tells where each item's text starts and ends in the book
// text ({ start, end, href, index, label }), so that a place in the text finds its spine item.
export function gatherChapters(sections, labels, cleanTitle) {
  let fullText = '';
  const chapters = [];
  const places = [];
  for (const section of sections) {
    const text = collapseWhiteSpace(section.text);
    if (text.length <= MIN_SECTION_TEXT) continue;
    places.push({
      start: fullText.length,
      end: fullText.length + text.length,
      href: section.href,
      index: Number.isInteger(section.index) ? section.index : null,
      label: sectionLabelFor(section.href, labels, places.length + 1),
    });
    fullText += `${text}\n\n`;
    const chapter = { title: chapterTitleFor(section, labels, cleanTitle, chapters.length + 1), text };
    if (section.linked) chapter.href = section.href;
    chapters.push(chapter);
  }
  return {
    fullText: fullText.trim(),
    chapters: chapters.filter((chapter) => chapter.text.trim().length > MIN_CHAPTER_TEXT),
    sections: places,
  };
}

const XHTML_NS = 'http://www.w3.org/1999/xhtml';
const SVG_NS = 'http://www.w3.org/2000/svg';

// An SVG document of the spine (EPUB 3 allows them) as an XHTML document whose body holds the
// drawing, so that it takes the same road as every other content document: epub.js's steps, the
// sanitiser, the frame, the text. `DOMParser` and `implementation` are the page's.
export function svgAsXhtmlDocument(svgText, { DOMParser, implementation }) {
  const svg = new DOMParser().parseFromString(String(svgText), 'image/svg+xml');
  const root = svg.documentElement;
  if (!root || root.namespaceURI !== SVG_NS || svg.getElementsByTagName('parsererror').length) {
    throw new Error('an SVG document of the spine is not well-formed');
  }
  const doc = implementation.createDocument(XHTML_NS, 'html', null);
  const head = doc.createElementNS(XHTML_NS, 'head');
  const title = doc.createElementNS(XHTML_NS, 'title');
  title.textContent = Array.from(root.children).find((child) => child.localName === 'title')?.textContent ?? '';
  head.append(title);
  const body = doc.createElementNS(XHTML_NS, 'body');
  body.append(doc.importNode(root, true));
  doc.documentElement.append(head, body);
  return doc;
}
