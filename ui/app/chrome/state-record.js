// The central record of the open book and the view, and the persisted annotation lists in it.
//
// The record is read from local storage while the script starts, which is before the bridge has
// made local storage hold the newer of its own and the host's stored copies. Until that has settled
// (see restorePersisted), a write of the lists is held back, so that lists read too early never
// overwrite the stored ones.

import { DEFAULT_FONT_FAMILY, DEFAULT_THEME, NUMBER_SETTINGS, SETTING_KEYS, readPersisted, themeAttribute } from '../../lib/chrome/typography.js';
import { rebaseChanges } from '../../lib/chrome/union-by-id.js';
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
  // Whether the open book's pages progress from right to left.
  rightToLeft: false,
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
// The lists as first read, to tell what the page changed before the restore.
let firstReading = {};
// The held-back write: its promise answers the persist calls made meanwhile.
let heldBack = null;

function readSetting(key) {
  return window.localStorage.getItem(key);
}

function applyPersisted(found, rebase) {
  for (const list of ['highlights', 'bookmarks']) {
    if (found[list]) state[list] = rebase ? rebaseChanges(firstReading[list] ?? [], state[list], found[list]) : found[list];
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
  // Read again: a copy of its own, which the page's changes to the record do not reach.
  firstReading = readPersisted(readSetting);
}

// Once local storage holds the newer copies: reads everything again, as stored, with the changes
// the page made meanwhile, and then writes the lists if a write was held back.
export function restorePersisted() {
  try {
    applyPersisted(readPersisted(readSetting), true);
  } finally {
    restored = true;
    firstReading = {};
    if (heldBack) {
      const { settle } = heldBack;
      heldBack = null;
      settle(writeLists(PERSISTED_LISTS));
    }
  }
}

const PERSISTED_LISTS = ['highlights', 'bookmarks'];
// The lists whose last write did not reach the disk: written again with the next change of any list.
const unsavedLists = new Set();

// Writes the named lists and those not yet on disk. Answers, for each list, null once it is on
// disk (a list not written was there already), else the text that tells it did not get there.
async function writeLists(changed) {
  const outcome = { highlights: null, bookmarks: null };
  const written = PERSISTED_LISTS.filter((list) => changed.includes(list) || unsavedLists.has(list));
  await Promise.all(written.map(async (list) => {
    outcome[list] = await saveStored(list, SETTING_KEYS[list], state[list]);
    if (outcome[list] === null) unsavedLists.delete(list);
    else unsavedLists.add(list);
  }));
  return outcome;
}

// Writes the lists a change went into ('highlights', 'bookmarks'; none named: both), each list whole,
// and with them any list whose last write failed. Writing a list of many thousand records holds the
// page, so an unchanged one is not written again. The lists stay in memory whether or not the write
// succeeds; a failure is told once per list until a write of it succeeds again. Answers, once the
// write has settled, { highlights, bookmarks }: for each, null when it is on disk, else the text of
// the failure. What the page confirms as saved waits for it.
export function persist(...changed) {
  setTimeout(() => tryFeature('renderMarginMarks'), MARGIN_MARKS_DELAY_MS);
  if (!restored) {
    if (!heldBack) {
      let settle;
      const promise = new Promise((resolve) => { settle = resolve; });
      heldBack = { promise, settle };
    }
    return heldBack.promise;
  }
  return writeLists(changed.length > 0 ? changed : PERSISTED_LISTS);
}

Object.assign(window, { state, persist });
