// Highlights and notes: how a text selection becomes a record (the selection toolbar, or a colour or
// note armed before selecting), the annotation buttons, deletion and the repaint after a book has
// loaded. The records of every book live in state.highlights and are written through persist.

import { isTextPageType } from '../../lib/library/book-types.js';
import { COLOR_KEYS, HL_COLORS, UNKNOWN_BOOK_KEY, colorKeyOf, createIdSource, makeHighlightRecord } from '../../lib/annotations/highlight-records.js';
import { callFeature, tryFeature } from '../chrome/features.js';
import { epubDocuments } from '../reader/epub-rendition.js';
import { occurrenceOfRange, unwrapMarks } from './mark-painting.js';
import { repaintMarks, showLoadedMarks } from './mark-repaint.js';
import { notify } from '../chrome/notifications.js';
import { recordKey } from '../../lib/chrome/deletion-list.js';
import { noteDeleted } from '../chrome/deleted-here.js';
import { persist, state } from '../chrome/state-record.js';
import { confirmOnceSaved } from '../chrome/saving.js';

const EPUB_REPAINT_DELAY_MS = 100;
const TAG_PROMPT_DELAY_MS = 200;
const RESTORE_EPUB_DELAY_MS = 500;
const RESTORE_PAGE_DELAY_MS = 50;
const TOOLBAR_LIFT_PX = 8;
const TOOLBAR_MARGIN_PX = 8;
const TOOLBAR_ABOVE_PX = 44;
// Clicks on these leave the selection toolbar (and the word tooltip) where they are.
const ANNOTATION_AREAS = '#sel-toolbar, #word-tooltip, #annotation-btns, #tag-prompt';
// Selections made inside the program's own inputs and dialogs are not book text.
const NOT_BOOK_TEXT = '#sel-toolbar, #inline-input-dialog, input, textarea, [contenteditable="true"]';

// The last selection that ended with text: { text, page, occurrence }. It outlives the page's own
// selection, which a press of a toolbar button can clear before the button acts, and is used up by
// the highlight or note made from it, so a later press of a colour button arms the colour instead
// of marking the same text twice.
let currentSelection = null;
let pendingHighlightColor = null;
let pendingNoteMode = false;
// Forgets the page's selection once a record was made from it (the main document's or a book's).
let clearRecordedSelection = () => {};

const nextId = createIdSource();

function idTaken(id) {
  return state.highlights.some((record) => record?.id === id) || state.bookmarks.some((record) => record?.id === id);
}

export function newRecordId() {
  return nextId(idTaken);
}

export function getCurrentBookKey() {
  if (!state.fileName) return null;
  return callFeature('getBestBookKey') ?? null;
}

// The key a new record carries.
export function recordBookKey() {
  return callFeature('getBestBookKey') || UNKNOWN_BOOK_KEY;
}

// The start of the rendition's current location, for an EPUB with a rendition.
export function currentEpubHref() {
  if (state.fileType !== 'epub' || !state.epubRendition) return null;
  try {
    return state.epubRendition.currentLocation()?.start?.href ?? null;
  } catch {
    return null;
  }
}

function labelOf(color) {
  try {
    const labels = callFeature('getHlLabels');
    if (labels?.[color]) return labels[color];
  } catch {
    // The colour key names it.
  }
  return color;
}

export function updateAnnotationBtnArmed(armed) {
  for (const color of COLOR_KEYS) {
    const button = document.getElementById(`hl-btn-${color}`);
    if (!button) continue;
    const label = labelOf(color);
    const on = armed === color;
    button.classList.toggle('active', on);
    button.style.outline = on ? '2px solid var(--gold)' : '';
    button.setAttribute('data-tip', on ? `\u25cf ${label} mode ON \u2014 now drag to select text` : `\u25cf ${label} \u2014 select text first`);
  }
  const note = document.getElementById('hl-btn-note');
  if (note) {
    note.classList.toggle('active', armed === 'note');
    note.setAttribute('data-tip', armed === 'note' ? '\ud83d\udcdd Note mode ON \u2014 now drag to select text' : 'Add note to selection');
  }
}

function disarm() {
  pendingHighlightColor = null;
  pendingNoteMode = false;
  updateAnnotationBtnArmed(null);
}

// Escape's disarming (the page's and the palette's): answers whether a tool was armed; with the
// mode 'announce', the toast tells which mode went off (the palette's is quiet).
export function disarmAnnotationTools(mode = 'quiet') {
  const toast = pendingHighlightColor ? 'Highlight mode off' : pendingNoteMode ? 'Note mode off' : null;
  if (!toast) return false;
  disarm();
  if (mode === 'announce') notify(toast);
  return true;
}

export function showSelToolbar(x, y) {
  const toolbar = document.getElementById('sel-toolbar');
  if (!toolbar) return;
  toolbar.classList.add('visible');
  const width = toolbar.offsetWidth;
  toolbar.style.left = `${Math.max(TOOLBAR_MARGIN_PX, Math.min(x - width / 2, window.innerWidth - width - TOOLBAR_MARGIN_PX))}px`;
  toolbar.style.top = `${Math.max(TOOLBAR_MARGIN_PX, y - TOOLBAR_ABOVE_PX)}px`;
}

export function hideSelToolbar() {
  document.getElementById('sel-toolbar')?.classList.remove('visible');
}

// Repaints the open view after a record was made; errors leave the record to the next repaint.
function repaintOpenView() {
  setTimeout(repaintMarks, state.fileType === 'epub' ? EPUB_REPAINT_DELAY_MS : 0);
}

function addHighlightRecord(fields) {
  const record = makeHighlightRecord({
    id: newRecordId(),
    bookKey: recordBookKey(),
    epubHref: currentEpubHref(),
    time: new Date(),
    ...fields,
  });
  state.highlights.push(record);
  const saving = persist('highlights');
  tryFeature('renderNotesPanel');
  return { record, saving };
}

function takeSelection() {
  const selection = currentSelection;
  currentSelection = null;
  const clear = clearRecordedSelection;
  clearRecordedSelection = () => {};
  try {
    clear();
  } catch {
    // The selection's document may be gone.
  }
  return selection;
}

export function highlight(color) {
  const key = colorKeyOf(color);
  if (!currentSelection?.text) {
    pendingNoteMode = false;
    if (pendingHighlightColor === key) {
      disarm();
      notify('Highlight mode off');
    } else {
      pendingHighlightColor = key;
      updateAnnotationBtnArmed(key);
      notify(`\u25cf ${labelOf(key)} \u2014 now select text to highlight`);
    }
    return;
  }
  const { text, page, occurrence } = takeSelection();
  const { record, saving } = addHighlightRecord({ text, page, occurrence, color: key });
  hideSelToolbar();
  repaintOpenView();
  setTimeout(() => tryFeature('showTagPrompt', record.id), TAG_PROMPT_DELAY_MS);
  confirmOnceSaved(saving, `Highlighted: ${labelOf(key)}`, ['highlights']);
}

export function addNote() {
  if (!currentSelection?.text) {
    pendingHighlightColor = null;
    if (pendingNoteMode) {
      disarm();
      notify('Note mode off');
    } else {
      pendingNoteMode = true;
      updateAnnotationBtnArmed('note');
      notify('\ud83d\udcdd Note mode \u2014 now select text');
    }
    return;
  }
  // Used up only when the note is saved: a cancelled note leaves the selection to another command.
  const selection = currentSelection;
  const { text, page, occurrence } = selection;
  hideSelToolbar();
  window.showInlineInput('Add a note:', '', (note) => {
    if (currentSelection === selection) takeSelection();
    const { saving } = addHighlightRecord({ text, page, occurrence, color: 'yellow', note });
    repaintOpenView();
    confirmOnceSaved(saving, 'Note added', ['highlights']);
  });
}

// A selection that ended with text, in the main document or in a book's document. `where` is the
// toolbar's place in window coordinates; `clear` forgets that document's selection.
export function selectionMade({ text, page, occurrence = null }, where, clear) {
  currentSelection = { text, page, occurrence };
  clearRecordedSelection = clear;
  if (pendingHighlightColor) {
    const color = pendingHighlightColor;
    disarm();
    highlight(color);
    return;
  }
  if (pendingNoteMode) {
    disarm();
    addNote();
    return;
  }
  showSelToolbar(where.x, where.y);
}

// The page and the occurrence of a selection in the main document: inside a PDF text layer they are
// the layer's own page (in spread mode the right-hand page is not the current one); on a text page,
// the current page.
function placeOfRange(range, text) {
  const start = range.startContainer.nodeType === 1 ? range.startContainer : range.startContainer.parentElement;
  const layer = start?.closest('.textLayer[data-page]');
  if (layer) {
    const page = Number.parseInt(layer.dataset.page, 10);
    return { page: Number.isFinite(page) ? page : state.currentPage, occurrence: occurrenceOfRange(layer, text, range) };
  }
  const viewer = start?.closest('#txt-viewer');
  return { page: state.currentPage, occurrence: viewer ? occurrenceOfRange(viewer, text, range) : null };
}

function onMouseUp(event) {
  if (event.target instanceof Element && event.target.closest(NOT_BOOK_TEXT)) return;
  const selection = window.getSelection();
  const text = selection && !selection.isCollapsed ? selection.toString().trim() : '';
  if (!text || selection.rangeCount === 0) {
    hideSelToolbar();
    return;
  }
  const range = selection.getRangeAt(0);
  const box = range.getBoundingClientRect();
  selectionMade(
    { text, ...placeOfRange(range, text) },
    { x: box.left + box.width / 2, y: box.top - TOOLBAR_LIFT_PX },
    () => window.getSelection()?.removeAllRanges(),
  );
}

function onDoubleClick(event) {
  const selection = window.getSelection();
  if (!selection || selection.isCollapsed) return;
  tryFeature('lookUpText', selection.toString(), event.clientX, event.clientY);
}

// A click elsewhere closes the toolbar, unless the click itself left a selection (the click that
// ends a drag-selection arrives right after its mouse-up).
function onClick(event) {
  if (event.target instanceof Element && event.target.closest(ANNOTATION_AREAS)) return;
  const selection = window.getSelection();
  if (selection && !selection.isCollapsed && selection.toString().trim()) return;
  hideSelToolbar();
  tryFeature('hideWordTooltip');
}

export function deleteHighlight(id) {
  const number = Number(id);
  const removed = state.highlights.filter((record) => Number(record?.id) === number);
  state.highlights = state.highlights.filter((record) => Number(record?.id) !== number);
  noteDeleted('highlights', removed.map(recordKey));
  persist('highlights');
  tryFeature('renderNotesPanel');
  try {
    if (state.fileType === 'epub') {
      for (const doc of epubDocuments()) unwrapMarks(doc, number);
    } else if (isTextPageType(state.fileType)) {
      unwrapMarks(document.getElementById('txt-viewer'), number);
    } else if (state.fileType === 'pdf') {
      for (const layer of document.querySelectorAll('.pdf-page-wrap .textLayer')) unwrapMarks(layer, number);
    }
  } catch (failure) {
    console.warn('removing the marks of a highlight failed:', failure);
  }
}

// After a book has loaded: the notes and bookmarks lists, then the marks of the pages drawn.
export function restoreHighlights() {
  showLoadedMarks(state.fileType === 'epub' ? RESTORE_EPUB_DELAY_MS : RESTORE_PAGE_DELAY_MS);
}

// Opening another book disarms the tools and forgets the selection made in the one before.
const baseResetReader = window.resetReader;
if (typeof baseResetReader === 'function') {
  window.resetReader = (...args) => {
    pendingHighlightColor = null;
    pendingNoteMode = false;
    currentSelection = null;
    clearRecordedSelection = () => {};
    hideSelToolbar();
    return baseResetReader(...args);
  };
}

document.addEventListener('mouseup', onMouseUp);
document.addEventListener('dblclick', onDoubleClick);
document.addEventListener('click', onClick);

Object.assign(window, {
  HL_COLORS,
  getCurrentBookKey,
  highlight,
  addNote,
  deleteHighlight,
  restoreHighlights,
  selectionMade,
  showSelToolbar,
  hideSelToolbar,
  updateAnnotationBtnArmed,
  disarmAnnotationTools,
});
// Other sections read and clear these by their global names (the command palette's Escape disarms
// both); they live here, so the window holds accessors rather than copies.
Object.defineProperties(window, {
  currentSelection: { get: () => currentSelection, set: (value) => { currentSelection = value; }, configurable: true },
  _pendingHighlightColor: { get: () => pendingHighlightColor, set: (value) => { pendingHighlightColor = value || null; }, configurable: true },
  _pendingNoteMode: { get: () => pendingNoteMode, set: (value) => { pendingNoteMode = Boolean(value); }, configurable: true },
});
