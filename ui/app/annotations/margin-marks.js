// Margin marks: which pages of the open book carry highlights, notes or a bookmark, as a column of
// glyphs on each rendered PDF page and as one strip beside the text pages. EPUB books get none.
// Every redraw first removes every earlier mark, so the marks always belong to the open book.

import { isTextPageType } from '../../lib/library/book-types.js';
import { bookmarksForBook, highlightsForBook } from '../../lib/annotations/highlight-records.js';
import { marginGroups, pdfMarginGlyphs, txtMarginGlyph } from '../../lib/annotations/notes-model.js';
import { callFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { getCurrentBookKey } from './highlights.js';
import { marksHeld } from './marks-hold.js';

const TXT_STRIP_ID = 'txt-margin-col';

function showNotesTab() {
  callFeature('switchPTab', 'notes', document.querySelectorAll('.ptab')[4] ?? null);
}

function glyphElement(className, glyph, title, onClick) {
  const element = document.createElement('span');
  element.className = `margin-glyph ${className}`;
  element.textContent = glyph;
  element.title = title;
  element.addEventListener('click', (event) => {
    event.stopPropagation();
    onClick();
  });
  return element;
}

function addPdfColumns(groups) {
  for (const wrap of document.querySelectorAll('.pdf-page-wrap')) {
    const group = groups.get(Number.parseInt(wrap.dataset.page, 10));
    if (!group) continue;
    const column = document.createElement('div');
    column.className = 'margin-mark-col';
    for (const { glyph, kind, title, top } of pdfMarginGlyphs(group)) {
      const element = glyphElement(`margin-glyph-${kind}`, glyph, title, showNotesTab);
      element.style.top = `${top}px`;
      column.append(element);
    }
    wrap.style.position = 'relative';
    wrap.append(column);
  }
}

function addTextStrip(groups) {
  const area = document.getElementById('canvas-area');
  if (!area || !document.getElementById('txt-viewer')) return;
  const strip = document.createElement('div');
  strip.id = TXT_STRIP_ID;
  const pageCount = state.txtPages?.length || 1;
  for (const page of [...groups.keys()].sort((a, b) => a - b)) {
    const { glyph, title, topPercent } = txtMarginGlyph(page, groups.get(page), pageCount);
    const element = glyphElement('margin-glyph-hl', glyph, title, () => callFeature('renderTxtPage', page));
    element.style.top = `${topPercent}%`;
    strip.append(element);
  }
  strip.dataset.bookKey = getCurrentBookKey();
  area.style.position = 'relative';
  area.append(strip);
}

// The text pages' strip stands for the whole book and lies outside the page: a turn keeps the one
// drawn for this book (a change of the marks goes through persist, which draws it anew), where
// drawing it again at every turn walked every highlight and bookmark of the book.
function stripKept() {
  const strip = document.getElementById(TXT_STRIP_ID);
  return Boolean(strip) && isTextPageType(state.fileType) && strip.dataset.bookKey === getCurrentBookKey();
}

// The open book's records, found once for each state of the lists: every change of the marks adds
// to a list, or puts a new list in its place, and only then are all the records of every book walked
// again (each PDF page drawn asks for the marks anew).
let found = null;
function bookRecords(key) {
  const { highlights, bookmarks } = state;
  if (found?.key !== key || found.highlights !== highlights || found.highlightCount !== highlights.length
    || found.bookmarks !== bookmarks || found.bookmarkCount !== bookmarks.length) {
    found = {
      key, highlights, bookmarks, highlightCount: highlights.length, bookmarkCount: bookmarks.length,
      own: { highlights: highlightsForBook(highlights, key), bookmarks: bookmarksForBook(bookmarks, key) },
    };
  }
  return found.own;
}

// { afterTurn: true } from a page turn of a text book, which keeps a strip still true.
export function renderMarginMarks({ afterTurn = false } = {}) {
  if (afterTurn && stripKept()) return;
  for (const column of document.querySelectorAll('.margin-mark-col')) column.remove();
  document.getElementById(TXT_STRIP_ID)?.remove();
  if (marksHeld() || (!state.highlights.length && !state.bookmarks.length)) return;
  const type = state.fileType;
  if (type !== 'pdf' && !isTextPageType(type)) return;
  const key = getCurrentBookKey();
  const own = bookRecords(key);
  const groups = marginGroups(own.highlights, own.bookmarks, key);
  if (!groups.size) return;
  if (type === 'pdf') addPdfColumns(groups);
  else addTextStrip(groups);
}

Object.assign(window, { renderMarginMarks });

// The text pages' strip lies outside the viewers that a reset empties.
const baseResetReader = window.resetReader;
if (typeof baseResetReader === 'function') {
  window.resetReader = (...args) => {
    document.getElementById(TXT_STRIP_ID)?.remove();
    return baseResetReader(...args);
  };
}
