// Opening a library book and removing books. openFromLibrary runs with the modal open or closed
// (tabs, the reading strip and the resumption card call it too) and never fails outward.
//
// A stored book is read from the host. Only a file that is really gone makes the record location-
// only; the file then picked or reopened is stored again under the record (the repair mark). A read
// that fails while the file is still there leaves the record as it was and says why.

import { bookCount } from '../../lib/library/library-view.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { bookFile } from '../../lib/reader/book-file.js';
import { hideLoading, notify, showConfirm, showLoading } from '../chrome/notifications.js';
import { state } from '../chrome/state-record.js';
import { OrvelStorage, _sessionFileCache, libClear, libDelete, libGet, libGetAll, libUpdate } from './library-storage.js';
import { closeLibrary, renderLibrary, updateLibraryCount } from './library-view.js';
import { clearCachedTexts, deleteCachedText } from './cached-texts.js';
import { noteDeleted } from '../chrome/deleted-here.js';

const PICKER_DELAY_MS = 50;
const TEXTS = {
  notFound: 'Book not found in library',
  opening: 'Opening from library\u2026',
  reopening: 'Reopening\u2026',
  storedMissing: 'Stored file missing \u2014 please re-select it',
  couldNotOpen: (failure) => `Could not open: ${sanitizeErrMsg(failure)}`,
  select: (record) => `\ud83d\udcc2 Select "${record.title || record.name}" from your device to open it`,
  confirmRemove: 'Remove this book from your library?',
  couldNotRemove: (failure) => `Could not remove the book: ${sanitizeErrMsg(failure)}`,
  alreadyEmpty: 'Library is already empty',
  confirmClear: (count) => `Remove ${count} from your library? This cannot be undone.\n\nTip: export a .orvel backup first to keep your data.`,
  cleared: (count) => `Library cleared \u2014 ${count} removed`,
  couldNotClear: (failure) => `Could not clear the library: ${sanitizeErrMsg(failure)}`,
};

// The page to open at: the one asked for (a search hit's), else the last page read.
const resumePageOf = (record, page) => (Number.isInteger(page) && page > 0 ? page : record.lastPage || 1);

// Hands the file to the reader as this library book, at its resume page.
function openAs(record, file, page) {
  state._resumePage = resumePageOf(record, page);
  state._pendingLibraryId = record.id;
  window.loadFile(file);
}

// Whether the host still has the book's file. A check that fails counts as there: the record is
// then left as it was rather than losing its stored bytes on a guess.
async function storedFileExists(record) {
  try {
    return await OrvelStorage.fileExists(record);
  } catch {
    return true;
  }
}

// Answers true when the stored book was opened or its failure reported, false when its file is gone
// (the record is then location-only and marked for repair).
async function openStoredBook(record, page) {
  closeLibrary();
  showLoading(TEXTS.opening, 10);
  let bytes = null;
  try {
    bytes = await OrvelStorage.loadFile(record);
  } catch (failure) {
    if (await storedFileExists(record)) {
      console.error('reading the stored book failed:', failure);
      hideLoading();
      notify(TEXTS.couldNotOpen(failure));
      return true;
    }
  }
  if (bytes && bytes.byteLength > 0) {
    openAs(record, bookFile(bytes, record.name, { type: 'application/octet-stream' }), page);
    return true;
  }
  await markForRepair(record, { _diskStored: false, needsReopen: true });
  hideLoading();
  notify(TEXTS.storedMissing);
  return false;
}

// The record keeps no bytes: the next file loaded for it (this run's copy, or the one the user
// picks) is stored under it again.
async function markForRepair(record, fields) {
  await libUpdate(record.id, fields);
  Object.assign(record, fields);
  state._needsAutoSaveToDisk = record.id;
}

async function reopenFromSession(record, file, page) {
  closeLibrary();
  showLoading(TEXTS.reopening, 10);
  await libUpdate(record.id, { lastOpened: Date.now() });
  openAs(record, file, page);
}

function askForFile(record, page) {
  state._pendingLibraryId = record.id;
  state._pendingResumePage = resumePageOf(record, page);
  closeLibrary();
  notify(TEXTS.select(record));
  setTimeout(() => document.getElementById('file-input')?.click(), PICKER_DELAY_MS);
}

// page: where to open instead of the last page read.
export async function openFromLibrary(id, { page } = {}) {
  try {
    const record = await libGet(id);
    if (!record) {
      notify(TEXTS.notFound);
      return;
    }
    if (record._diskStored) {
      if (await openStoredBook(record, page)) return;
    } else if (!record.needsReopen) {
      await markForRepair(record, { needsReopen: true });
    }
    const cached = _sessionFileCache.get(id);
    if (cached?.file) await reopenFromSession(record, cached.file, page);
    else askForFile(record, page);
  } catch (failure) {
    console.error('opening a library book failed:', failure);
    hideLoading();
    notify(TEXTS.couldNotOpen(failure));
  }
}

async function refreshView() {
  await renderLibrary().catch((failure) => console.error('rendering the library failed:', failure));
  await updateLibraryCount();
}

async function removeBook(id) {
  try {
    await OrvelStorage.deleteFile(await libGet(id));
    await libDelete(id);
    noteDeleted('books', [id]);
    // Its sessions and annotations stay; its cached text goes with it.
    await deleteCachedText(id).catch((failure) => console.warn('removing the cached text failed:', failure));
  } catch (failure) {
    console.error('removing a library book failed:', failure);
    notify(TEXTS.couldNotRemove(failure));
  }
  await refreshView();
}

export function deleteFromLibrary(id) {
  showConfirm(TEXTS.confirmRemove, () => removeBook(id));
}

async function removeAll(records, count) {
  try {
    for (const record of records) await OrvelStorage.deleteFile(record);
    await libClear();
    noteDeleted('books', records.map((record) => record.id));
    await clearCachedTexts().catch((failure) => console.warn('removing the cached texts failed:', failure));
    notify(TEXTS.cleared(count));
  } catch (failure) {
    console.error('clearing the library failed:', failure);
    notify(TEXTS.couldNotClear(failure));
  }
  await refreshView();
}

export async function clearLibrary() {
  let records = [];
  try {
    records = await libGetAll();
  } catch (failure) {
    console.warn('reading the library failed; counting it empty:', failure);
  }
  if (!records.length) {
    notify(TEXTS.alreadyEmpty);
    return;
  }
  const count = bookCount(records.length);
  showConfirm(TEXTS.confirmClear(count), () => removeAll(records, count), { confirmLabel: 'Clear all', destructive: true });
}

Object.assign(window, { openFromLibrary, deleteFromLibrary, clearLibrary });
