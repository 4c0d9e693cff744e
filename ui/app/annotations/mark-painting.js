// Highlight marks in the page: the mark style and its setting, the painting of highlights into the
// documents of an open EPUB and, for highlights that know which occurrence the reader selected,
// into text pages and PDF text layers; the click on a mark, the restyling of the marks on screen and
// their removal.
//
// A mark only wraps text that is already there, so the text of a page is the same before and after
// any number of marks: offsets into it stay valid, and a page's text is walked and folded once for
// all of its highlights.

import { colorKeyOf, highlightsForBook } from '../../lib/annotations/highlight-records.js';
import { HL_STYLES, HL_STYLE_KEY, buildMarkCSS as markCss, parseHlStyle } from '../../lib/annotations/mark-css.js';
import { MIN_NEEDLE_LENGTH, foldText, locateText, nodeParts, occurrenceAt } from '../../lib/annotations/text-anchor.js';
import { debounce } from '../../lib/chrome/debounce.js';
import { callFeature } from '../chrome/features.js';
import { revealRow } from '../chrome/lazy-list.js';
import { saveStored } from '../chrome/saving.js';
import { state } from '../chrome/state-record.js';
import { yieldToPage } from '../chrome/yield-to-page.js';
import { epubDocuments, renderedContents } from '../reader/epub-rendition.js';

export const MARK_TITLE = 'Click to view note';
const PAGE_MARK_CLASS = 'orvel-hl';
const NOTE_SCROLL_DELAY_MS = 100;
const EPUB_REPAINT_DEBOUNCE_MS = 250;
// Records whose first characters are not in a document are passed over without a search.
const CONTAINMENT_PREFIX = 20;
const MIN_RECORD_TEXT = 3;

function readStoredStyle() {
  try {
    return parseHlStyle(window.localStorage.getItem(HL_STYLE_KEY));
  } catch {
    return parseHlStyle(null);
  }
}

let currentStyle = readStoredStyle();

export function getHlStyle() {
  return currentStyle;
}

// The inline style of a mark of this colour in the current mark style.
export function buildMarkCSS(color, forEpub) {
  return markCss(color, forEpub, currentStyle);
}

// Folding is the dear part of walking a page, and a page's text stays the same while its
// highlights are painted one by one: the last few foldings are kept by text.
const FOLDED_KEPT = 8;
const foldedTexts = new Map();

function foldedText(raw) {
  let folded = foldedTexts.get(raw);
  if (!folded) {
    folded = foldText(raw);
    if (foldedTexts.size >= FOLDED_KEPT) foldedTexts.delete(foldedTexts.keys().next().value);
    foldedTexts.set(raw, folded);
  }
  return folded;
}

// The text nodes of a page (a document's body, the text viewer, a PDF text layer) in document
// order, with their offsets in the page's text, leaving out script and style content (whose text
// is never inside another element).
export function pageText(root) {
  const doc = root.ownerDocument ?? root;
  const walker = doc.createTreeWalker(root, 0x4 /* text */);
  const nodes = [];
  let raw = '';
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentNode?.localName;
    if (parent === 'script' || parent === 'style') continue;
    const start = raw.length;
    raw += node.data;
    nodes.push({ node, start, end: raw.length });
  }
  return { root, nodes, raw, folded: foldedText(raw) };
}

// Offset in the page's text of a range's start (a range that starts between elements starts at the
// first text node after that point).
function rangeStartOffset(text, range) {
  const { startContainer, startOffset } = range;
  for (const entry of text.nodes) {
    if (entry.node === startContainer) return entry.start + Math.min(startOffset, entry.node.data.length);
    try {
      if (range.comparePoint(entry.node, 0) >= 0) return entry.start;
    } catch {
      // A node outside the range's document: keep looking.
    }
  }
  return text.raw.length;
}

// Which occurrence of the selected text on its page the selection is (null when it cannot be told).
export function occurrenceOfRange(root, selectedText, range) {
  try {
    const text = pageText(root);
    return occurrenceAt(text.folded, selectedText, rangeStartOffset(text, range));
  } catch {
    return null;
  }
}

// A click on a highlight mark shows its entry in the notes tab.
export function showNoteOf(highlightId) {
  callFeature('switchPTab', 'notes', document.querySelector('.ptab[data-tab="notes"]'));
  setTimeout(() => {
    const list = document.getElementById('notes-list');
    const item = list && revealRow(list, (element) => element.dataset.id === String(highlightId));
    item?.scrollIntoView({ behavior: 'smooth', block: 'center' });
  }, NOTE_SCROLL_DELAY_MS);
}

function newMark(doc, record, forEpub) {
  const mark = doc.createElement('mark');
  mark.setAttribute('data-orvel-hl', String(record.id));
  if (!forEpub) {
    mark.className = PAGE_MARK_CLASS;
    // The text-page painter clears a page's highlight marks through mark.js, which removes only
    // marks bearing its own attribute.
    mark.setAttribute('data-markjs', 'true');
  }
  // Through the style object, not the attribute: the page's policy refuses style attributes.
  mark.style.cssText = buildMarkCSS(record.color || 'yellow', forEpub);
  mark.title = MARK_TITLE;
  mark.addEventListener('click', (event) => {
    event.stopPropagation();
    showNoteOf(record.id);
  });
  return mark;
}

// Wraps one part of one text node in a mark and answers the node entries that replace it.
function wrapPart(entry, { from, to }, mark) {
  const pieces = [];
  let node = entry.node;
  if (from > 0) {
    pieces.push({ node, start: entry.start, end: entry.start + from });
    node = node.splitText(from);
  }
  const rest = to - from < node.data.length ? node.splitText(to - from) : null;
  node.parentNode.insertBefore(mark, node);
  mark.append(node);
  pieces.push({ node, start: entry.start + from, end: entry.start + to });
  if (rest) pieces.push({ node: rest, start: entry.start + to, end: entry.end });
  return pieces;
}

// Paints one record into a page whose text was walked with pageText: its selected occurrence, else
// its first, else the first occurrence of its first characters. Answers the number of marks.
function paintRecord(text, record, forEpub) {
  const range = locateText(text.folded, record.text, record.occurrence);
  if (!range) return 0;
  const doc = text.root.ownerDocument ?? text.root;
  const parts = nodeParts(text.nodes, range);
  let painted = 0;
  // From the last part back, so that splicing the node list leaves the earlier indices valid.
  for (const part of parts.reverse()) {
    // White space between two blocks would become a mark of its own, drawn on a line of its own.
    if (!text.nodes[part.index].node.data.slice(part.from, part.to).trim()) continue;
    try {
      const pieces = wrapPart(text.nodes[part.index], part, newMark(doc, record, forEpub));
      text.nodes.splice(part.index, 1, ...pieces);
      painted += 1;
    } catch {
      // A part that cannot be wrapped is left as it is.
    }
  }
  return painted;
}

function paintedIds(root) {
  return new Set([...root.querySelectorAll('mark[data-orvel-hl]')].map((mark) => mark.getAttribute('data-orvel-hl')));
}

function worthSearching(text, record) {
  if (typeof record?.text !== 'string' || record.text.length < MIN_RECORD_TEXT) return false;
  const prefix = foldText(record.text.slice(0, CONTAINMENT_PREFIX)).text;
  return prefix.length >= MIN_NEEDLE_LENGTH && text.folded.text.includes(prefix);
}

// Paints the records missing from one document, until `deadline` (a performance.now() time); marks
// already there stay as they are. Answers the number painted and the records not yet tried.
function paintMissing(doc, records, deadline = Infinity) {
  const body = doc?.body;
  if (!body) return { count: 0, rest: [] };
  const painted = paintedIds(body);
  const missing = records.filter((record) => !painted.has(String(record.id)));
  if (missing.length === 0) return { count: 0, rest: [] };
  const text = pageText(body);
  if (!text.raw) return { count: 0, rest: [] };
  let count = 0;
  let index = 0;
  while (index < missing.length && (index === 0 || performance.now() < deadline)) {
    const record = missing[index];
    index += 1;
    try {
      if (worthSearching(text, record)) count += paintRecord(text, record, true) > 0 ? 1 : 0;
    } catch {
      // One record that fails leaves the others painted.
    }
  }
  return { count, rest: missing.slice(index) };
}

// The longest stretch of painting one page or section in one task: one of very many highlights (a
// restored backup's) is painted over several (a section's text walked again for each), the page
// answering between them; a usual one in the first.
export const PAINT_SLICE_MS = 12;
// document → the painting under way in it; a later one ends it.
const sectionPaintings = new WeakMap();

function paintSection(doc, records) {
  const painting = {};
  sectionPaintings.set(doc, painting);
  const slice = (left) => {
    if (sectionPaintings.get(doc) !== painting) return;
    const { rest } = paintMissing(doc, left, performance.now() + PAINT_SLICE_MS);
    if (rest.length === 0) sectionPaintings.delete(doc);
    else yieldToPage().then(() => slice(rest));
  };
  slice(records);
}

// Paints one highlight into one EPUB content document (nothing when it is there already).
export function highlightTextInDoc(doc, searchText, color, hlId, occurrence = null) {
  const record = { id: hlId, text: searchText, color: colorKeyOf(color), occurrence };
  return paintMissing(doc, [record]).count > 0;
}

function openBookHighlights() {
  return highlightsForBook(state.highlights, callFeature('getCurrentBookKey') ?? null);
}

// A record that knows the occurrence the reader selected was made in one spine item, whose page
// it carries, and belongs to that document alone; older records are tried in every document.
function belongsToSection(record, page) {
  return !Number.isInteger(record.occurrence) || !Number.isInteger(page) || Number(record.page) === page;
}

// Paints every missing highlight of the open EPUB into every rendered content document (in slices).
export function reapplyEpubHighlights() {
  if (state.fileType !== 'epub' || !state.epubRendition) return;
  const records = openBookHighlights();
  if (records.length === 0) return;
  for (const contents of renderedContents(state.epubRendition)) {
    try {
      const page = Number.isInteger(contents.sectionIndex) ? contents.sectionIndex + 1 : null;
      paintSection(contents.document, records.filter((record) => belongsToSection(record, page)));
    } catch {
      // A document that fails is painted at the next repaint.
    }
  }
}

export const debouncedReapplyEpubHighlights = debounce(reapplyEpubHighlights, EPUB_REPAINT_DEBOUNCE_MS);

// A highlight that knows which occurrence the reader selected is painted there alone, on text pages
// and PDF text layers too (answers true when the record was handled here). Records without one are
// left to the painter that marks every occurrence.
export function paintAnchoredHighlight(container, record) {
  if (!container || !Number.isInteger(record?.occurrence)) return false;
  try {
    const text = pageText(container);
    if (worthSearching(text, record)) paintRecord(text, record, false);
  } catch (failure) {
    console.warn('a highlight could not be painted:', failure);
  }
  return true;
}

// Moves each mark's children in front of it, in order, and removes the mark.
export function unwrapMarks(root, id) {
  for (const mark of root?.querySelectorAll?.(`mark[data-orvel-hl="${CSS.escape(String(id))}"]`) ?? []) {
    const parent = mark.parentNode;
    while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
    mark.remove();
    parent.normalize?.();
  }
}

function markStyleButtons() {
  for (const style of HL_STYLES) {
    document.getElementById(`hl-style-${style}`)?.classList.toggle('active', style === currentStyle);
  }
}

function restyle(root, forEpub, byId) {
  for (const mark of root?.querySelectorAll?.('mark[data-orvel-hl]') ?? []) {
    const record = byId.get(mark.getAttribute('data-orvel-hl'));
    if (record) mark.style.cssText = buildMarkCSS(record.color || 'yellow', forEpub);
  }
}

export function setHlStyle(style) {
  if (!HL_STYLES.includes(style)) return;
  currentStyle = style;
  saveStored('settings', HL_STYLE_KEY, style);
  markStyleButtons();
  try {
    reapplyEpubHighlights();
    callFeature('renderNotesPanel');
    const byId = new Map(state.highlights.map((record) => [String(record.id), record]));
    restyle(document, false, byId);
    for (const doc of epubDocuments()) restyle(doc, true, byId);
  } catch (failure) {
    console.warn('restyling the marks failed:', failure);
  }
}

// Marks the current style's button. The stored style is read again first: it may have arrived with
// the stored settings after the script started.
export function initHlStyle() {
  currentStyle = readStoredStyle();
  markStyleButtons();
}

// The frame's start-up section, which tells when the stored settings are back, runs after this one.
setTimeout(() => window.whenSettingsReady?.().then(initHlStyle, () => {}), 0);

Object.assign(window, {
  HL_STYLES,
  getHlStyle,
  setHlStyle,
  initHlStyle,
  buildMarkCSS,
  reapplyEpubHighlights,
  debouncedReapplyEpubHighlights,
  occurrenceOfRange,
  highlightTextInDoc,
  paintAnchoredHighlight,
});
