// The reader's look inside an EPUB's documents: the theme's colours and the typography in a style
// element of the reader's own, the reading-system style sheets, and one column whatever the book's
// styles ask.

import { READIUM_CSS_BASE_KEY, SINGLE_COLUMN_DECLARATIONS, buildEpubCSS as epubCss, epubThemeColors, readiumCssUrls, rootDeclarations } from '../../lib/reader/epub-book.js';
import { renderedContents } from './epub-rendition.js';
import { epubjsThemeSheetId } from './epub-rendition.js';
import { state } from '../chrome/state-record.js';

const THEME_ELEMENT_ID = 'orvel-theme';
const THEME_NAME = 'orvel';
const EPUBJS_THEME_ELEMENT_ID = epubjsThemeSheetId(THEME_NAME);
// The CSS each rendition's theme was last registered with.
const registeredCss = new WeakMap();
// Wrappers that epub.js lays its views out in.
const LAYOUT_CLASS_WORDS = ['epub', 'view', 'layout', 'spread', 'page'];

export function getEpubThemeColors() {
  return epubThemeColors(document.documentElement.getAttribute('data-theme') || 'light');
}

export function buildEpubCSS(colors) {
  return epubCss(colors, {
    fontFamily: state.fontFamily,
    fontSize: state.fontSize,
    lineHeight: state.lineHeight,
    maxWidth: state.maxWidth,
  });
}

function readiumSheets() {
  let stored = null;
  try {
    stored = window.localStorage.getItem(READIUM_CSS_BASE_KEY);
  } catch {
    // The built-in copies.
  }
  return readiumCssUrls(stored, window.location.href);
}

// A section's root in one column whatever the book's styles say.
const ROOT_SINGLE_COLUMN = [['column-count', '1'], ['-webkit-column-count', '1'], ['overflow-x', 'hidden']];

function setImportant(element, declarations) {
  for (const [property, value] of declarations) element.style.setProperty(property, value, 'important');
}

// The reader's style element comes after the reading-system style sheets, so that where both mark
// a declaration important the reader's wins.
export function styleEpubDocument(doc, colors, css) {
  const head = doc?.head;
  if (!head) return;
  for (const [property, value, priority] of rootDeclarations(colors)) {
    doc.documentElement.style.setProperty(property, value, priority);
  }
  // In the namespace of the head, which a document cleaned by an XML parser may not share with
  // createElement's.
  const make = (name) => doc.createElementNS(head.namespaceURI, name);
  let theme = doc.getElementById(THEME_ELEMENT_ID);
  if (!theme) {
    theme = make('style');
    theme.id = THEME_ELEMENT_ID;
    head.append(theme);
  }
  // Written again only when it changes: new text is a new style sheet, and the whole document is
  // styled and laid out again for it.
  if (theme.textContent !== css) theme.textContent = css;
  if (!head.querySelector('link[data-readium]')) {
    for (const { role, href } of readiumSheets()) {
      const link = make('link');
      link.rel = 'stylesheet';
      link.type = 'text/css';
      link.href = href;
      link.setAttribute('data-readium', role);
      head.insertBefore(link, theme);
    }
  }
}

export function forceEpubSingleColumn() {
  const container = document.getElementById('epub-container');
  if (!container) return;
  const targets = new Set([container, ...container.children]);
  for (const element of container.querySelectorAll('div')) {
    const className = typeof element.className === 'string' ? element.className : '';
    if (!LAYOUT_CLASS_WORDS.some((word) => className.includes(word))) continue;
    targets.add(element);
    for (const child of element.children) {
      if (child.localName !== 'div') continue;
      targets.add(child);
      for (const grandchild of child.children) if (grandchild.localName === 'div') targets.add(grandchild);
    }
  }
  for (const element of targets) setImportant(element, SINGLE_COLUMN_DECLARATIONS);

  const width = container.clientWidth || container.offsetWidth;
  if (!(width > 0)) return;
  for (const frame of container.querySelectorAll('iframe')) {
    try {
      setImportant(frame, [['width', `${width}px`], ['max-width', `${width}px`]]);
      const root = frame.contentDocument?.documentElement;
      if (root) setImportant(root, ROOT_SINGLE_COLUMN);
    } catch {
      // A frame that went away meanwhile.
    }
  }
}

// One rendered section's document in the theme: the reader's style element, and epub.js's own
// sheet of the theme (which epub.js writes into the documents there are when the theme is
// selected, and not into later ones).
export function styleEpubContents(rendition, contents, colors, css) {
  styleEpubDocument(contents.document, colors, css);
  if (!contents.document.getElementById(EPUBJS_THEME_ELEMENT_ID)) rendition.themes.add(THEME_NAME, contents);
}

// A cleaned section, before its frame parses it, dressed as styleEpubContents dresses the frame's
// document and with its root in one column as forceEpubSingleColumn puts it: the frame is then
// styled and laid out once, in the theme, with the reading-system sheets loaded before it shows, and
// neither the hook that dresses it when it is shown nor the single column changes anything (a new
// root style is a new match of every reading-system rule that looks at it).
export function dressEpubDocument(doc) {
  const colors = getEpubThemeColors();
  const css = buildEpubCSS(colors);
  styleEpubDocument(doc, colors, css);
  const sheet = doc.createElementNS(doc.head.namespaceURI, 'style');
  sheet.id = EPUBJS_THEME_ELEMENT_ID;
  sheet.textContent = css;
  doc.head.append(sheet);
  // The class epub.js gives the body of a document in a selected theme.
  doc.body?.classList.add(THEME_NAME);
  setImportant(doc.documentElement, ROOT_SINGLE_COLUMN);
}

// (Re)applies the theme and typography to every displayed document of the rendition. The theme is
// registered and selected again only when its CSS changes: epub.js rewrites its sheet in every
// document then, which styles and lays out each of them again.
export function applyEpubStyles(rendition) {
  if (!rendition?.themes) return;
  const colors = getEpubThemeColors();
  const css = buildEpubCSS(colors);
  if (registeredCss.get(rendition) !== css) {
    try {
      rendition.themes.registerCss(THEME_NAME, css);
      rendition.themes.select(THEME_NAME);
      registeredCss.set(rendition, css);
    } catch {
      // The style element below carries the same rules.
    }
  }
  for (const contents of renderedContents(rendition)) {
    try {
      styleEpubContents(rendition, contents, colors, css);
    } catch {
      // One document that cannot be styled leaves the others styled.
    }
  }
  forceEpubSingleColumn();
}

Object.assign(window, { applyEpubStyles, forceEpubSingleColumn, getEpubThemeColors, buildEpubCSS });
