// Turning and visiting pages, the PDF zoom, fit and spread, and the progress display, for every
// type of book. Each type's renderer is called by its global name; the renderer makes the page the
// current one and calls updateProgress.

import { isTextPageType } from '../../lib/library/book-types.js';
import { clampPage, fitZoom, fontSizeStep, nextPage as pageAfter, previousPage as pageBefore, zoomPercent, zoomStep } from '../../lib/reader/page-turns.js';
import { callFeature, tryFeature } from '../chrome/features.js';
import { logPageVisit } from '../chrome/reading-sessions.js';
import { notify } from '../chrome/notifications.js';
import { state } from '../chrome/state-record.js';

const FIT_MARGIN = 48;
const LIBRARY_PROGRESS_DELAY_MS = 3000;

let libraryProgressTimer = null;
let libraryProgressFor = null;

// The renderer of a type for page n (PDF, text pages, CBZ); HTML and Markdown books are one page.
function showPage(n) {
  const type = state.fileType;
  if (type === 'pdf') return window.renderPDFPage(n);
  if (isTextPageType(type)) return callFeature('renderTxtPage', n);
  if (type === 'cbz') return callFeature('renderCBZPage', n);
  return undefined;
}

function reportFailure(what, failure) {
  console.error(`${what} failed:`, failure);
}

async function showEpubSection(n) {
  const rendition = state.epubRendition;
  if (!rendition) return;
  const spine = state.epubBook?.spine?.spineItems;
  if (spine?.length) {
    // By its position: a document may stand in the spine more than once, under one href.
    await rendition.display(clampPage(n, spine.length) - 1);
  } else {
    await rendition.display(n);
  }
}

// Goes to page n (1-based). A value that is not a number, as the page box gives for text that is
// not one, changes nothing. `asTurn` false: a jump that is no turn of the reader's (the resume).
export function goToPage(n, { asTurn = true } = {}) {
  const page = typeof n === 'string' ? Number.parseInt(n, 10) : n;
  if (typeof page !== 'number' || !Number.isFinite(page)) return;
  try {
    if (asTurn) tryFeature('recordPageTurn');
    if (state.fileType === 'epub') {
      showEpubSection(page).catch((failure) => reportFailure('showing the EPUB section', failure));
      return;
    }
    const result = showPage(state.fileType === 'pdf' ? clampPage(page, state.totalPages) : page);
    result?.catch?.((failure) => reportFailure('showing the page', failure));
  } catch (failure) {
    reportFailure('going to the page', failure);
  }
}

function turn(direction) {
  try {
    const type = state.fileType;
    if (type === 'epub') {
      tryFeature('recordPageTurn');
      const rendition = state.epubRendition;
      const moved = direction < 0 ? rendition?.prev() : rendition?.next();
      moved?.catch?.((failure) => reportFailure('turning the EPUB page', failure));
      return;
    }
    if (type !== 'pdf' && type !== 'cbz' && !isTextPageType(type)) return;
    const spread = type === 'pdf' && state.spreadMode;
    const target = direction < 0
      ? pageBefore(state.currentPage, { spread })
      : pageAfter(state.currentPage, state.totalPages, { spread });
    if (target === null) return;
    tryFeature('recordPageTurn');
    const result = showPage(target);
    result?.catch?.((failure) => reportFailure('turning the page', failure));
  } catch (failure) {
    reportFailure('turning the page', failure);
  }
}

export function prevPage() {
  turn(-1);
}

export function nextPage() {
  turn(1);
}

function showZoom() {
  const shown = document.getElementById('zoom-val');
  if (shown) shown.textContent = zoomPercent(state.zoom);
}

export function setZoom(z) {
  state.zoom = z;
  showZoom();
  if (state.fileType === 'pdf') {
    window.renderPDFPage(state.currentPage)?.catch?.((failure) => reportFailure('zooming', failure));
  }
}

// EPUB and text pages grow their type instead.
function stepFontSize(direction) {
  const size = fontSizeStep(state.fontSize, direction);
  callFeature('setFontSize', size);
  const slider = document.getElementById('fs-slider');
  if (slider) slider.value = String(size);
  const label = document.getElementById('fs-val');
  if (label) label.textContent = `${size}px`;
}

function stepZoom(direction) {
  try {
    if (state.fileType === 'epub' || isTextPageType(state.fileType)) stepFontSize(direction);
    else setZoom(zoomStep(state.zoom, direction));
  } catch (failure) {
    reportFailure('zooming', failure);
  }
}

export function zoomIn() {
  stepZoom(1);
}

export function zoomOut() {
  stepZoom(-1);
}

export async function fitWidth() {
  try {
    if (state.fileType === 'epub' || isTextPageType(state.fileType)) {
      notify('Use the Aa panel to adjust text size and width');
      document.getElementById('type-drawer')?.classList.add('open');
      return;
    }
    if (state.fileType !== 'pdf' || !state.pdfDoc) return;
    const [left, , right] = await state.pdfDoc.pageBounds(clampPage(state.currentPage, state.totalPages));
    const width = right - left;
    const zoom = fitZoom(document.getElementById('canvas-area')?.clientWidth, width, FIT_MARGIN);
    if (zoom !== null) setZoom(zoom);
  } catch (failure) {
    reportFailure('fitting the page to the width', failure);
  }
}

export function toggleSpread() {
  if (state.fileType === 'epub') {
    notify('Spread mode is for PDF only');
    return;
  }
  state.spreadMode = !state.spreadMode;
  document.getElementById('spread-btn')?.classList.toggle('active', state.spreadMode);
  if (state.fileType === 'pdf') {
    window.renderPDFPage(state.currentPage)?.catch?.((failure) => reportFailure('showing the spread', failure));
  }
}

// Stores the page of the library book it was scheduled for, and of no other book.
function saveLibraryProgressNow() {
  clearTimeout(libraryProgressTimer);
  libraryProgressTimer = null;
  const bookId = libraryProgressFor;
  libraryProgressFor = null;
  if (bookId && bookId === state._libId) tryFeature('updateLibraryProgress');
}

// A library progress save still pending when the open book goes is written for that book first.
export function flushLibraryProgress() {
  if (libraryProgressTimer !== null) saveLibraryProgressNow();
}

export function updateProgress() {
  logPageVisit();
  if (state.totalPages > 0) {
    const percent = `${Math.round((state.currentPage / state.totalPages) * 100)}%`;
    const bar = document.getElementById('progress-bar');
    if (bar) bar.style.width = percent;
    const figure = document.getElementById('stat-pct');
    if (figure) figure.textContent = percent;
  }
  // The record is written once, 3 s after the last page change.
  if (state._libId) {
    clearTimeout(libraryProgressTimer);
    libraryProgressFor = state._libId;
    libraryProgressTimer = setTimeout(saveLibraryProgressNow, LIBRARY_PROGRESS_DELAY_MS);
  }
  if (state.readingMode) tryFeature('updateReadingStripActive');
  // Whatever showed another page (page box, contents, search hit, bookmark) ends a reading aloud.
  tryFeature('ttsPageShown');
}

Object.assign(window, { goToPage, prevPage, nextPage, zoomIn, zoomOut, setZoom, fitWidth, toggleSpread, updateProgress });
