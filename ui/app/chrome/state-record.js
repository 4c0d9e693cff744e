// The central record of the open book and the view, and the persisted annotation lists in it.
//
// The record is read from local storage while the script starts, which is before the bridge has
// copied the host's stored settings back into local storage. Until that copy has settled (see
// restorePersisted), a write of the lists is held back, so that lists read too early never
// overwrite the stored ones.

import { DEFAULT_FONT_FAMILY, DEFAULT_THEME, NUMBER_SETTINGS, SETTING_KEYS, readPersisted, themeAttribute } from '../../lib/chrome/typography.js';
import { unionById } from '../../lib/chrome/union-by-id.js';
import { tryFeature } from './features.js';
import { saveStored } from './saving.js';

// The margin marks show the records as written.
const MARGIN_MARKS_DELAY_MS = 50;

export const state = {
  fileType: null,
  fileName: '',
  bookTitle: '',
  // The author the open book names itself (a MOBI's metadata), else empty.
  bookAuthor: '',
  currentFile: null,
  currentAB: null,
  _contentHash: null,
  pdfDoc: null,
  currentPage: 1,
  totalPages: 0,
  zoom: 1.0,
  spreadMode: false,
  fullText: '',
  chapterTexts: [],
  // Where each EPUB spine item's text lies in fullText ({ start, end, href, index, label }).
  epubSections: [],
  bookmarks: [],
  highlights: [],
  nlp: null,
  readingMode: false,
  sidebarOpen: true,
  panelOpen: true,
  epubBook: null,
  epubRendition: null,
  txtPages: [],
  _docxHtml: '',
  _libId: null,
  _resumePage: null,
  _pendingLibraryId: null,
  _pendingResumePage: null,
  noteFilter: 'all',
  fontFamily: DEFAULT_FONT_FAMILY,
  fontSize: NUMBER_SETTINGS.fontSize.fallback,
  lineHeight: NUMBER_SETTINGS.lineHeight.fallback,
  maxWidth: NUMBER_SETTINGS.maxWidth.fallback,
  theme: DEFAULT_THEME,
  // Maps, not plain objects: a word such as "constructor" must not find the object's own members.
  wordFreqMap: new Map(),
  wordRankMap: new Map(),
  // Per chapter of the analysis's chapter figures: lemma to count in the chapter's whole text.
  chapterWordCounts: [],
};

let restored = false;
let writeHeldBack = false;

function readSetting(key) {
  return window.localStorage.getItem(key);
}

function applyPersisted(found, merge) {
  for (const list of ['highlights', 'bookmarks']) {
    if (found[list]) state[list] = merge ? unionById(found[list], state[list]) : found[list];
  }
  for (const field of ['fontSize', 'fontFamily', 'lineHeight', 'maxWidth']) {
    if (field in found) state[field] = found[field];
  }
  if ('theme' in found) {
    state.theme = found.theme;
    document.documentElement.setAttribute('data-theme', themeAttribute(found.theme));
  }
}

// Reads the stored annotations, typography and theme into the record; values that are missing or
// unusable leave the defaults.
export function loadPersisted() {
  applyPersisted(readPersisted(readSetting), false);
}

// Once the stored settings have been copied back: reads everything again, keeping every annotation
// of either reading, and then writes the lists if a write was held back meanwhile.
export function restorePersisted() {
  try {
    applyPersisted(readPersisted(readSetting), true);
  } finally {
    restored = true;
    if (writeHeldBack) {
      writeHeldBack = false;
      writeLists();
    }
  }
}

function writeLists() {
  saveStored('highlights', SETTING_KEYS.highlights, state.highlights);
  saveStored('bookmarks', SETTING_KEYS.bookmarks, state.bookmarks);
}

// Writes the highlights and the bookmarks, each list whole. The lists stay in memory whether or not
// the write succeeds; a failure is told once per list until a write of it succeeds again.
export function persist() {
  setTimeout(() => tryFeature('renderMarginMarks'), MARGIN_MARKS_DELAY_MS);
  if (!restored) {
    writeHeldBack = true;
    return;
  }
  writeLists();
}

Object.assign(window, { state, persist });
