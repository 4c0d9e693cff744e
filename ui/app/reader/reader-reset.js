// Clears the open book out of the reader before another one opens (or when the last tab closes):
// its session is stored, its documents are freed, its viewers and the chrome that showed it emptied.
// The view (zoom, spread, typography, theme) and every book's annotations stay. Sections that keep
// state of their own for the open book extend the global resetReader. emptyReader goes further and
// leaves no book open at all.

import { tryFeature } from '../chrome/features.js';
import { clearSessionTracking } from '../chrome/reading-sessions.js';
import { flushLibraryProgress } from './navigation.js';
import { cancelPdfRenders } from './pdf-render.js';
import { removePdfPages, showDropZone, showNoBookTitle } from './reader-view.js';
import { dropPagesAhead } from './text-pages-ahead.js';
import { state } from '../chrome/state-record.js';

const CONTENTS_EMPTY_TEXT = 'Open a book to see the table of contents';

function destroyQuietly(thing) {
  try {
    thing?.destroy();
  } catch {
    // A document that cannot be freed is dropped all the same.
  }
}

function setText(id, text) {
  const element = document.getElementById(id);
  if (element) element.textContent = text;
}

function emptyElement(id) {
  document.getElementById(id)?.replaceChildren();
}

function resetChrome() {
  const box = document.getElementById('page-input');
  if (box) {
    box.value = '1';
    box.removeAttribute('max');
  }
  setText('page-total', '/ \u2014');
  const bar = document.getElementById('progress-bar');
  if (bar) bar.style.width = '0%';
  setText('stat-pct', '0%');
  setText('stat-words', '\u2014');

  const contents = document.getElementById('toc-list');
  if (contents) {
    const line = document.createElement('p');
    line.className = 'sidebar-empty';
    line.textContent = CONTENTS_EMPTY_TEXT;
    contents.replaceChildren(line);
  }
  const panelEmpty = document.getElementById('panel-empty');
  if (panelEmpty) panelEmpty.hidden = false;
  const panelContent = document.getElementById('panel-content');
  if (panelContent) panelContent.hidden = true;
  for (const id of ['kw-list', 'ent-list', 'search-results']) emptyElement(id);
  setText('search-count', '');

  const area = document.getElementById('canvas-area');
  if (area) {
    area.style.padding = '';
    area.style.overflow = '';
    area.style.alignItems = '';
  }
}

function resetViewers() {
  cancelPdfRenders();
  removePdfPages();
  dropPagesAhead();
  for (const id of ['epub-container', 'txt-viewer']) {
    const viewer = document.getElementById(id);
    if (!viewer) continue;
    viewer.replaceChildren();
    viewer.style.display = 'none';
  }
}

// keepBundle: true while the book inside a bundle opens, so that the bundle's source stays.
export function resetReader(keepBundle = false) {
  tryFeature('ttsStop');
  flushLibraryProgress();
  tryFeature('endSession');
  clearSessionTracking();

  state._pendingLibrarySave = null;
  state._lastPendingSave = null;
  state._libId = null;
  state._pendingLibraryId = null;
  state.currentFile = null;
  state.currentAB = null;
  state._contentHash = null;

  tryFeature('updateAnnotationBtnArmed', null);
  tryFeature('closeSearch');
  tryFeature('dismissSavePrompt');

  const { epubRendition, epubBook } = state;
  state.epubRendition = null;
  state.epubBook = null;
  destroyQuietly(epubRendition);
  destroyQuietly(epubBook);
  const pdfDoc = state.pdfDoc;
  state.pdfDoc = null;
  destroyQuietly(pdfDoc);

  state.currentPage = 1;
  state.totalPages = 0;
  state.fullText = '';
  state._cachedWordCount = null;
  state._cachedTokens = null;
  state.bookTitle = '';
  state.bookAuthor = '';
  state.chapterTexts = [];
  state.epubSections = [];
  state._cbzFiles = null;
  state._cbzZip = null;
  state._cbzCoverDataUrl = null;
  if (!keepBundle) state._pendingOrvlSource = null;
  document.getElementById('orvl-sandbox-banner')?.remove();
  state.nlp = null;
  // A word look-up must never show the previous book's figures while the next analysis runs.
  state.wordFreqMap = new Map();
  state.wordRankMap = new Map();
  state.chapterWordCounts = [];
  state._tocLabelMap = {};
  state.txtPages = [];
  state._docxHtml = '';

  resetViewers();
  resetChrome();
}

// No book at all: what a failed open leaves, and what the reader shows once the last book has gone.
// Every "is a book open" check reads state.fileName, so it goes with the book.
export function emptyReader() {
  // A reset that fails part-way must not keep the reader from showing no book.
  tryFeature('resetReader');
  state.fileName = '';
  state.fileType = null;
  tryFeature('followBookKey');
  showNoBookTitle();
  showDropZone(true);
  tryFeature('updateMenuState');
}

Object.assign(window, { resetReader, emptyReader });
