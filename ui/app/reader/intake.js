// Every book the reader opens comes through loadFile: dropped, picked, named on the command line,
// opened from the library, a tab, a download or a bundle. It refuses what it cannot open, clears the
// previous book, remembers the new file for the library, looks the book up there, starts the content
// hash and hands the bytes to the loader of the file's type.
//
// A library record is this book's only when their contents agree: a record found by id that has a
// content hash is taken once the book's own hash is known and equal to it. Two books of one name and
// size are two books.

import { isSameBook } from '../../lib/library/book-identity.js';
import { BOOK_TYPES, MAX_BOOK_BYTES, extensionList, getFileType } from '../../lib/library/book-types.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { ORVL_OPEN_TEXTS } from '../../lib/exchange/orvl-open.js';
import { heldBookBytes, readBookFile } from '../../lib/reader/book-file.js';
import { beginLoad, failLoad } from './book-load.js';
import { callFeature, hasFeature, tryFeature } from '../chrome/features.js';
import { notify, showLoading } from '../chrome/notifications.js';
import { setBookTitle, showDropZone } from './reader-view.js';
import { state } from '../chrome/state-record.js';

const TEXTS = {
  tooLarge: 'File too large (>200MB). Try a smaller file.',
  unsupported: 'Unsupported file type. Please use PDF, EPUB, TXT or DOCX.',
  unreadable: 'Could not read file \u2014 it may be locked or corrupted.',
  empty: 'File appears to be empty.',
  bytesRestored: 'Bytes restored to disk \u2014 future opens will skip the picker',
  notYet: (label) => `${label} books cannot be opened in this version of the reader.`,
};

// Types whose loader reads the file by slices rather than waiting for all of its bytes.
const READ_BY_SLICES = new Set(['cbz']);

// What a caller asked of the next load: taken off the record at once, whether or not the file is
// then opened, so that a refused or failed open leaves none of it for the book after.
function takeLoadRequests() {
  const requests = {
    resumePage: state._resumePage,
    pendingLibraryId: state._pendingLibraryId,
    repairId: state._needsAutoSaveToDisk,
    noSaveOffer: state._noSaveOffer === true,
  };
  state._resumePage = null;
  state._pendingLibraryId = null;
  state._needsAutoSaveToDisk = null;
  state._noSaveOffer = false;
  return requests;
}

// A refused open keeps a download's save-without-asking and catalogue metadata from passing to the
// book opened after it.
function refuseOpen(message) {
  state._autoSaveLocal = false;
  state._pendingGbMeta = null;
  notify(message);
}

function bookIdOf(file) {
  return callFeature('bookId', file.name, file.size) ?? null;
}

// The record can be found after the save prompt has opened (a match by content hash answers late): the
// book is a library book then, and the prompt closes. A download of a book the library already holds
// is not saved again: its save-without-asking ends here rather than passing to the next book, and its
// catalogue metadata reaches the record found.
function takeLibraryId(load, id) {
  if (!load.isCurrent()) return;
  state._libId = id;
  tryFeature('followBookKey');
  state._autoSaveLocal = false;
  tryFeature('dismissSavePrompt');
  tryFeature('applyGutenbergMeta');
  window.updateMenuState();
  tryFeature('rekeyOpenTab');
}

// Whether the record with this id is this book's: it has no content hash yet, or the book's own.
async function isRecordOfBook(load, id) {
  const record = id && hasFeature('libGet') ? await window.libGet(id) : null;
  if (!record) return false;
  return isSameBook(record, record.contentHash ? await load.contentHash : null);
}

// The record this book already has in the library: the one it was reopened as, else the one of its
// book id. Look-up failures leave it out of the library.
async function findLibraryRecord(load) {
  try {
    for (const id of [load.pendingLibraryId, bookIdOf(load.file)]) {
      if (!load.isCurrent()) return;
      if (await isRecordOfBook(load, id)) {
        takeLibraryId(load, id);
        return;
      }
    }
  } catch {
    // Not found, as far as this book is concerned.
  }
}

// Once the content hash is known, a book not found by id may still be in the library under another
// name. Plain text is hashed too: without it two text files of one name and size would be one book.
// `hashing` answers the hash (null when there is none).
async function hashAndFind(load, hashing) {
  const hash = await hashing;
  load.settleHash(hash);
  if (!load.isCurrent() || !hash) return;
  state._contentHash = hash;
  tryFeature('followBookKey');
  if (state._libId || !hasFeature('libGetAll')) return;
  try {
    const records = await window.libGetAll();
    const record = records?.find((candidate) => candidate.contentHash === hash);
    if (record && !state._libId) takeLibraryId(load, record.id);
  } catch {
    // The search is a convenience; the book is opened either way.
  }
}

function startHash(load, hashing) {
  load.lookups.push(hashAndFind(load, hashing).catch((failure) => {
    load.settleHash(null);
    console.error('the content hash failed:', failure);
  }));
}

// The library asked for a book's bytes to be stored again once the user has picked its file: only
// the bytes of that very book are stored under its id (the storage refuses another book's content).
async function repairStoredBytes(id, file, bytes) {
  if (id !== bookIdOf(file) || !hasFeature('libUpdate') || !window.OrvelStorage?.saveFile) return;
  try {
    // Only the two storage flags are written, so a change made to the record meanwhile stays.
    const stored = await window.libUpdate(id, async (current) => {
      const { needsReopen, _diskStored } = await window.OrvelStorage.saveFile({ ...current }, bytes, 'local');
      return { needsReopen, _diskStored };
    });
    if (stored) notify(TEXTS.bytesRestored);
  } catch (failure) {
    console.error('restoring the stored bytes failed:', failure);
  }
}

function rememberBook(load, bytes) {
  const { file } = load;
  state._pendingLibrarySave = { file, bytes };
  state.currentFile = file;
  state.currentAB = bytes;
  tryFeature('followBookKey');
  // The file is all a later open needs (its own copy of the bytes): a second copy kept for every
  // book opened in a run would stay in memory long after the book was closed.
  const cache = window._sessionFileCache;
  if (cache instanceof Map) {
    const id = bookIdOf(file);
    if (id) cache.set(id, { file });
    if (load.pendingLibraryId) cache.set(load.pendingLibraryId, { file });
  }
}

// A bundle is never itself remembered, hashed or offered to the library; the book inside it opens
// through its own load.
async function openBundle(load, bytes) {
  load.settleHash(null);
  try {
    await window.loadOrvlBundle(bytes);
  } catch (failure) {
    failLoad(load, ORVL_OPEN_TEXTS.failed(sanitizeErrMsg(failure)));
  }
}

// The library's copy and a stored book's repair start from the book's bytes.
function keepBytes(load, bytes) {
  rememberBook(load, bytes);
  if (load.repairId) repairStoredBytes(load.repairId, load.file, bytes);
}

// Each loader reports its own failures through failLoad; one that escapes leaves the reader empty
// all the same (a loader that has already given up is not current any more).
async function runLoader(load, ...input) {
  const loaderName = BOOK_TYPES[load.type].loader;
  try {
    await window[loaderName](...input);
  } catch (failure) {
    console.error(`${loaderName} failed:`, failure);
    failLoad(load, `Could not open: ${sanitizeErrMsg(failure)}`);
  }
}

// A comic opens from slices of its file (its directory, then each page as it is shown); its content
// hash is made from the two slices it samples (from the bytes themselves when the page holds them), while the whole file is read by slices for the library
// (none of which holds the page long); the loader ends the load once that is done (`whole` answers
// whether the bytes were read for this load).
async function dispatchSliced(load) {
  if (load.file.size === 0) {
    failLoad(load, TEXTS.empty);
    return;
  }
  const held = heldBookBytes(load.file);
  if (held) startHash(load, hasFeature('computeContentHash') ? window.computeContentHash(held) : null);
  else startHash(load, hasFeature('computeFileContentHash') ? window.computeFileContentHash(load.file) : null);
  const whole = readBookFile(load.file).then((bytes) => {
    if (!load.isCurrent()) return false;
    keepBytes(load, bytes);
    return true;
  }, () => {
    failLoad(load, TEXTS.unreadable);
    return false;
  });
  await runLoader(load, load.file, whole);
}

async function readAndDispatch(load) {
  if (READ_BY_SLICES.has(load.type)) {
    await dispatchSliced(load);
    return;
  }
  let bytes;
  try {
    bytes = await readBookFile(load.file);
  } catch {
    failLoad(load, TEXTS.unreadable);
    return;
  }
  if (!load.isCurrent()) {
    load.settleHash(null);
    return;
  }

  if (load.type === 'orvl') {
    // The book unpacked from a bundle is never itself a bundle.
    if (load.fromBundle) failLoad(load, ORVL_OPEN_TEXTS.failed(ORVL_OPEN_TEXTS.nested));
    else await openBundle(load, bytes);
    return;
  }

  const text = load.type === 'txt' ? new TextDecoder('utf-8').decode(bytes) : null;
  if (bytes.byteLength === 0 || (text !== null && !text.trim())) {
    failLoad(load, TEXTS.empty);
    return;
  }

  keepBytes(load, bytes);
  startHash(load, hasFeature('computeContentHash') ? window.computeContentHash(bytes) : null);
  await runLoader(load, text ?? bytes);
}

// Opens a File. fromBundle is true only for the book a bundle has just unpacked. Returns at once;
// the loading goes on by itself and reports through the page.
export function loadFile(file, fromBundle = false) {
  const requests = takeLoadRequests();
  if (!file) return;
  if (file.size > MAX_BOOK_BYTES) {
    refuseOpen(TEXTS.tooLarge);
    return;
  }
  const type = getFileType(file.name);
  if (!type) {
    refuseOpen(TEXTS.unsupported);
    return;
  }
  // A format whose loader this version does not have is refused like an unknown one: the open
  // book stays.
  if (!hasFeature(BOOK_TYPES[type].loader)) {
    refuseOpen(TEXTS.notYet(BOOK_TYPES[type].label));
    return;
  }

  const load = beginLoad(file, type, { ...requests, fromBundle });
  window.resetReader(fromBundle);
  state.fileName = file.name;
  state.fileType = type;
  // The lists of the book before must not stay clickable while this one loads.
  tryFeature('followBookKey');
  setBookTitle('');
  showDropZone(false);
  showLoading('Opening file\u2026', 0);
  window.updateMenuState();

  load.lookups.push(findLibraryRecord(load));
  readAndDispatch(load).catch((failure) => {
    console.error('opening the file failed:', failure);
    load.settleHash(null);
    failLoad(load, TEXTS.unreadable);
  });
}

// The page's own file input. A library book stored by location only asked the user for its file:
// that file opens as that library book (its id stays pending for this load), at its stored page.
export function handleFileSelect(eventOrInput) {
  const input = eventOrInput?.target ?? eventOrInput;
  const file = input?.files?.[0];
  if (!file) return;
  // The same file can be chosen again later.
  input.value = '';
  state._currentFileHandle = null;
  if (state._pendingLibraryId) {
    state._resumePage = state._pendingResumePage || 1;
    state._pendingResumePage = null;
    const cache = window._sessionFileCache;
    if (cache instanceof Map) cache.set(state._pendingLibraryId, { file });
  }
  window.loadFile(file);
}

// A file input closed without a choice: a library book waiting for its file is no longer waiting,
// and no later book is stored under its record.
function fileChoiceCancelled() {
  state._pendingLibraryId = null;
  state._pendingResumePage = null;
  state._needsAutoSaveToDisk = null;
}

async function pickAndOpen(options) {
  try {
    const file = await window.OrvelFiles.openPicker(options);
    if (file) window.loadFile(file);
  } catch (failure) {
    notify(`Could not open: ${sanitizeErrMsg(failure)}`);
  }
}

// The header's "Open" and the drop zone's "Open any file": the native open dialog for every book
// and bundle extension.
export function openFileFromButton() {
  return pickAndOpen({});
}

// A format button of the drop zone: the dialog for that format's extensions (".mobi,.azw,.azw3").
export function openFileOfType(exts) {
  return pickAndOpen({ filters: [{ name: 'Books', extensions: extensionList(exts) }] });
}

document.getElementById('file-input')?.addEventListener('cancel', fileChoiceCancelled);

Object.assign(window, { loadFile, handleFileSelect, openFileFromButton, openFileOfType, getFileType });
