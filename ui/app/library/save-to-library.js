// Saving the open book to the library: the prompt that offers it when a new book has loaded (with its
// 30 s auto-save), the save itself in mode local (the host stores the bytes) or locate (only the
// record), the default mode and its controls, the menu's and palette's save and download operations,
// and the progress update that keeps a library book's last page current.
//
// A save reads the open book when it begins; when another book has been opened by the time the save
// ends, the save still writes its own book's record but leaves the open book's state alone.
//
// Only an open book is offered or saved: a failed load leaves no book open (failLoad). A book is
// saved into a record only when the record has no content hash yet or the book's own: two books of
// one name and size get a record each, and no book's stored bytes are ever replaced by another's.

import { chooseLibraryId, isSameBook } from '../../lib/library/book-identity.js';
import { COVER_HEIGHT, COVER_WIDTH } from '../../lib/library/color-cover.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { cleanFileName } from '../../lib/library/file-names.js';
import { LOCATION_SAVED, isStorageFullError, savedMessage, savedRecord, storageFlags } from '../../lib/library/library-save.js';
import { COUNTDOWN_START, countdownText, createPromptTimers, promptHeading } from '../../lib/library/save-prompt.js';
import { cropToDataUrl, extractCover } from './covers.js';
import { tryFeature } from '../chrome/features.js';
import { OrvelStorage, libGet, libGetAll, libReplace, libUpdate } from './library-storage.js';
import { notify } from '../chrome/notifications.js';
import { saveStored } from '../chrome/saving.js';
import { offerDownload } from '../chrome/download.js';
import { state } from '../chrome/state-record.js';

const DEFAULT_STORAGE_KEY = 'orvel_default_storage';
const PROMPT_HIDE_MS = 220;
const MIB = 1_048_576;

const byId = (id) => document.getElementById(id);

export function getDefaultStorage() {
  return window.localStorage.getItem(DEFAULT_STORAGE_KEY) === 'locate' ? 'locate' : 'local';
}

export function setDefaultStorage(mode) {
  if (mode !== 'local' && mode !== 'locate') return;
  saveStored('settings', DEFAULT_STORAGE_KEY, mode);
  updateStorageUI();
}

// The open file and its bytes, as the save prompt keeps them.
function openFileAndBytes() {
  return state.currentFile ? { file: state.currentFile, bytes: state.currentAB } : null;
}

// The save prompt

let hideTimer = null;

const promptTimers = createPromptTimers({
  onTick(count) {
    const countdown = byId('save-prompt-countdown');
    if (countdown) countdown.textContent = countdownText(count, getDefaultStorage());
  },
  onExpire() {
    // A content-hash match found while the prompt was open has made the book a library book.
    if (state._libId) dismissSavePrompt();
    else window.confirmSave(getDefaultStorage());
  },
});

export function showSavePrompt() {
  if (!state.fileName) return;
  if (state._libId) {
    state._autoSaveLocal = false;
    return;
  }
  if (state._autoSaveLocal) {
    state._autoSaveLocal = false;
    state._lastPendingSave = state._pendingLibrarySave ?? openFileAndBytes();
    window.confirmSave('local');
    return;
  }
  if (state._pendingLibrarySave) state._lastPendingSave = state._pendingLibrarySave;
  else if (!state._lastPendingSave) state._lastPendingSave = openFileAndBytes();

  const prompt = byId('save-prompt');
  const backdrop = byId('save-prompt-backdrop');
  if (!prompt || !backdrop) return;
  const title = state.bookTitle || cleanFileName(state.fileName || 'this book');
  byId('save-prompt-title').textContent = promptHeading(title);
  byId('save-prompt-sub').textContent = `Choose how to save — auto-saves to ${getDefaultStorage() === 'local' ? 'browser' : 'location'} in ${COUNTDOWN_START}s`;
  byId('save-prompt-countdown').textContent = `Auto-saves in ${COUNTDOWN_START}s`;

  clearTimeout(hideTimer);
  hideTimer = null;
  prompt.style.display = 'flex';
  backdrop.style.display = 'block';
  promptTimers.start();
  requestAnimationFrame(() => {
    // Closed again before this frame: it stays closed.
    if (!promptTimers.running) return;
    prompt.classList.add('visible');
    backdrop.classList.add('visible');
  });
}

export function dismissSavePrompt() {
  promptTimers.stop();
  const prompt = byId('save-prompt');
  const backdrop = byId('save-prompt-backdrop');
  prompt?.classList.remove('visible');
  backdrop?.classList.remove('visible');
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    hideTimer = null;
    if (prompt) prompt.style.display = 'none';
    if (backdrop) backdrop.style.display = 'none';
  }, PROMPT_HIDE_MS);
  state._pendingLibrarySave = null;
}

// The record a newly saved book joins: the open book's own record when loading found one, else the
// most recently opened record with the same content, else a new one under the file's book id (or,
// when that id is another book's, under its distinct id). The content hash is waited for first.
async function libraryIdFor(file) {
  const contentHash = await window.openBookContentHash();
  if (state._libId) return state._libId;
  let records = [];
  try {
    records = await libGetAll();
  } catch {
    // Without the records the book gets its book id; the save refuses it if it is another book's.
  }
  return chooseLibraryId({ name: file.name, size: file.size, contentHash, records });
}

export async function confirmSave(mode) {
  dismissSavePrompt();
  const pending = state._lastPendingSave;
  const file = pending?.file ?? state.currentFile;
  const bytes = pending?.bytes ?? state.currentAB;
  if (!file) {
    notify('Saving…');
    await window.saveCurrentToLib();
    return;
  }
  const opened = state.currentFile;
  const saved = await storeUnderLibraryId(file, bytes, mode);
  if (!saved) return;
  if (state.currentFile === opened) state._lastPendingSave = null;
  notify(savedText(mode, saved, mode === 'local' ? 'Saved to browser ✓' : LOCATION_SAVED));
}

// Saves the book under the library id it is found to have; answers what the save did, or nothing
// when another book was opened meanwhile or the save failed (saveToLibrary has told the user, and
// the header offers the save again).
async function storeUnderLibraryId(file, bytes, mode) {
  const opened = state.currentFile;
  const id = await libraryIdFor(file);
  if (state.currentFile !== opened) return undefined;
  state._libId = id;
  tryFeature('followBookKey');
  let saved;
  try {
    saved = await window.saveToLibrary(file, bytes, mode);
  } catch {
    if (state.currentFile === opened) {
      state._libId = null;
      tryFeature('followBookKey');
    }
    return undefined;
  }
  if (state.currentFile === opened) {
    window.updateMenuState();
    tryFeature('rekeyOpenTab');
    tryFeature('applyGutenbergMeta');
  }
  return saved;
}

function savedText(mode, { record, fileFailure }, successText) {
  return savedMessage({ mode, record, successText, fileFailure: fileFailure === null ? null : sanitizeErrMsg(fileFailure) });
}

// The save

function openBook() {
  return {
    title: state.bookTitle,
    author: state.bookAuthor,
    fileType: state.fileType,
    currentPage: state.currentPage,
    totalPages: state.totalPages,
    wordCount: state.nlp ? window.getCachedWordCount() : 0,
    contentHash: state._contentHash,
    orvlSource: state._pendingOrvlSource ?? null,
  };
}

async function newCover(fileType, bytes) {
  const cover = await extractCover(fileType, bytes);
  return cover ? cropToDataUrl(cover, COVER_WIDTH, COVER_HEIGHT) : null;
}

// Stores the open book under the library id just chosen in state._libId. Answers { record,
// fileFailure }: fileFailure is why the bytes could not be stored in mode local (the record is then
// kept by location, or by the file stored earlier under its id), else null. Rejects, after telling
// the user, when the record could not be written.
export async function saveToLibrary(file, bytes, mode = 'local') {
  const id = state._libId;
  const book = openBook();
  const opened = state.currentFile;
  let wrote = false;
  let earlier = null;
  let fileFailure = null;
  try {
    if (!id) throw 'no library id was chosen for the book';
    earlier = await libGet(id);
    if (earlier && !isSameBook(earlier, book.contentHash)) throw 'the library holds another book under the same name and size';
    // The cover is drawn from the open document: never from a book opened since the save began.
    const cover = (earlier?.cover || state.currentFile !== opened) ? null : await newCover(book.fileType, bytes);
    if (mode === 'local' && bytes?.byteLength > 0) {
      try {
        await OrvelStorage.saveFile({ id }, bytes, 'local');
        wrote = true;
      } catch (failure) {
        console.error('Storing the book file failed:', failure);
        fileFailure = failure;
      }
    }
    const record = await libReplace(id, (existing) => ({
      ...savedRecord({ id, existing, file, book, cover, now: Date.now(), cleanName: cleanFileName }),
      ...storageFlags({ mode, existing, wrote }),
    }));
    tryFeature('updateLibraryCount');
    if (byId('library-modal')?.classList.contains('open')) tryFeature('renderLibrary');
    // Catalogue metadata waiting for a downloaded book reaches its new record.
    tryFeature('applyGutenbergMeta');
    return { record, fileFailure };
  } catch (failure) {
    // Bytes stored for a record that was never written would lie in the books folder unseen.
    if (wrote && !earlier) OrvelStorage.deleteFile({ id, _diskStored: true });
    console.error('Library save failed:', failure);
    notify(isStorageFullError(failure) ? 'Browser storage full — free up space or use Location mode' : `Save failed: ${sanitizeErrMsg(failure)}`);
    throw failure;
  }
}

// Written 3 s after the last page turn of a library book: the page, the page count, the time and what
// loading learnt since the save (a title and an author from the book's metadata, the content hash). Only these
// columns are written, so a change of the record's other fields meanwhile stays.
export async function updateLibraryProgress() {
  try {
    const id = state._libId;
    if (!id) return;
    const page = state.currentPage || 1;
    const total = state.totalPages;
    const title = state.bookTitle;
    const author = state.bookAuthor;
    const titleFromName = cleanFileName(state.fileName);
    const hash = state._contentHash;
    await libUpdate(id, (record) => {
      if (!isSameBook(record, hash)) return null;
      const fields = { lastPage: page, totalPages: total || record.totalPages, lastOpened: Date.now() };
      if (title && title !== titleFromName) fields.title = title;
      if (author && !record.author) fields.author = author;
      if (hash && !record.contentHash) fields.contentHash = hash;
      return fields;
    });
  } catch {
    // The next page turn writes the progress again.
  }
}

// Storage controls

function storageHint(record) {
  if (record._diskStored) return `File stored (${(record.size / MIB).toFixed(1)} MB). Switch to free up space.`;
  if (record.needsReopen) return 'Location only saved. Switch to store file locally.';
  return 'No file stored for this book. Switch to File to store it.';
}

export async function updateStorageUI() {
  const mode = getDefaultStorage();
  byId('def-store-local')?.classList.toggle('active', mode === 'local');
  byId('def-store-locate')?.classList.toggle('active', mode === 'locate');

  const row = byId('book-storage-row');
  if (!row) return;
  const id = state._libId;
  if (!id) {
    row.style.display = 'none';
    return;
  }
  row.style.display = 'block';
  let record;
  try {
    record = await libGet(id);
  } catch {
    return;
  }
  if (!record || state._libId !== id) return;
  const stored = record._diskStored;
  byId('book-store-local')?.classList.toggle('active', stored);
  byId('book-store-locate')?.classList.toggle('active', !stored);
  const hint = byId('book-storage-hint');
  if (hint) hint.textContent = storageHint(record);
}

// The header's, the menu's and the palette's saves

export function showSavePromptManual() {
  if (state._libId) return notify('Already in library');
  if (!state.fileName) return notify('Open a book first');
  if (state._pendingLibrarySave || state._lastPendingSave) return showSavePrompt();
  return window.saveCurrentToLib();
}

// Saves the open book under its book id; afterStore runs once the save has succeeded, before the
// toast.
async function saveOpenBook(pending, mode, successText, afterStore = () => {}) {
  const file = pending?.file ?? state.currentFile;
  const bytes = pending?.bytes ?? state.currentAB;
  if (!file) return notify('Cannot save — please re-open the file');
  notify('Saving to library…');
  const saved = await storeUnderLibraryId(file, bytes, mode);
  if (!saved) return undefined;
  afterStore();
  return notify(savedText(mode, saved, successText));
}

export function saveCurrentToLibAs(mode) {
  if (!state.fileName) return notify('Open a book first');
  if (state._libId) return notify('Already in library');
  const successText = mode === 'local' ? 'File saved to library ✓' : LOCATION_SAVED;
  return saveOpenBook(state._lastPendingSave, mode, successText, () => tryFeature('closeMenu'));
}

export function saveCurrentToLib() {
  if (!state.fileName) return notify('No file open');
  if (state._libId) return notify('Already saved to library');
  return saveOpenBook(state._pendingLibrarySave ?? state._lastPendingSave, getDefaultStorage(), 'Saved to library ✓');
}

export async function downloadCurrentFile() {
  try {
    if (!state._libId) return notify('File not in library');
    const record = await libGet(state._libId);
    if (!record) return notify('Library record missing');
    let bytes = null;
    if (record._diskStored) {
      try {
        bytes = await OrvelStorage.loadFile(record);
      } catch (failure) {
        console.error('[downloadCurrentFile] OrvelStorage read failed:', failure);
      }
    }
    if (!(bytes?.byteLength > 0)) bytes = state.currentAB?.byteLength > 0 ? state.currentAB : null;
    if (!bytes) return notify('This book uses location-only storage — open it once first, then try again');
    return offerDownload(bytes, record.name);
  } catch (failure) {
    return notify(`Download failed: ${sanitizeErrMsg(failure)}`);
  }
}

Object.assign(window, {
  showSavePrompt,
  dismissSavePrompt,
  confirmSave,
  saveToLibrary,
  updateLibraryProgress,
  getDefaultStorage,
  setDefaultStorage,
  updateStorageUI,
  showSavePromptManual,
  saveCurrentToLibAs,
  saveCurrentToLib,
  downloadCurrentFile,
});
