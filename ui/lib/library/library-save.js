// What a save to the library writes: the record built from the open book and the record already in
// the library under the same id, the storage flags that the mode and the host's answer give, and the
// words that tell the user where the book went.

export const LOCATION_SAVED = 'Location saved to library ✓';

// book: what the open book showed when the save began ({ title, author, fileType, currentPage,
// totalPages, wordCount, contentHash, orvlSource }). What the user filed the record under (folder,
// subjects, reading status, custom cover) and what a catalogue gave it (author, catalogue id) are
// kept; a record without an author takes the one the book names.
export function savedRecord({ id, existing, file, book, cover, now, cleanName }) {
  const kept = existing ?? {};
  return {
    id,
    name: file.name,
    title: book.title || cleanName(file.name),
    author: kept.author || book.author || null,
    fileType: book.fileType,
    size: file.size,
    addedAt: kept.addedAt || now,
    lastOpened: now,
    lastPage: book.currentPage || 1,
    totalPages: book.totalPages || 0,
    wordCount: book.wordCount || 0,
    cover: kept.cover || cover || null,
    folder: kept.folder ?? null,
    subjects: Array.isArray(kept.subjects) ? kept.subjects : [],
    contentHash: book.contentHash || kept.contentHash || null,
    needsReopen: false,
    _diskStored: false,
    _fromOrvl: Boolean(kept._fromOrvl || book.orvlSource),
    _orvlSource: kept._orvlSource || book.orvlSource || null,
    gutId: kept.gutId ?? null,
    readStatus: kept.readStatus ?? null,
    customCover: kept.customCover ?? null,
  };
}

// The record's storage after the save. wrote: the host has just stored the bytes under the id. In
// mode local without new bytes, a file stored earlier under the id still serves (the host replaces a
// file only once the new one is whole); without one, the book can only be found again by location.
export function storageFlags({ mode, existing, wrote }) {
  if (mode === 'locate') return { needsReopen: true, _diskStored: false };
  if (wrote || existing?._diskStored) return { needsReopen: false, _diskStored: true };
  return { needsReopen: true, _diskStored: false };
}

// The toast after a save that succeeded: the caller's text, except that a book that was meant to be
// stored but has no stored bytes is never reported as stored; the user learns it was kept by
// location only, and why.
export function savedMessage({ mode, record, successText, fileFailure }) {
  if (mode === 'locate' || record._diskStored) return successText;
  if (fileFailure) return `Location saved to library — the file could not be stored: ${fileFailure}`;
  return 'Location saved to library — the file was not available to store';
}

// A failure of the database, the web view's storage or the disk that says it is full.
export function isStorageFullError(failure) {
  if (failure?.name === 'QuotaExceededError' || failure?.code === 22) return true;
  const text = typeof failure === 'string' ? failure : String(failure?.message ?? '');
  return /quota|no space left on device|database or disk is full/i.test(text);
}
