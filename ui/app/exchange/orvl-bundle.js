// The shareable bundle (.orvl): the open book with its annotations, analysis and subjects packed as
// one file, and a received bundle opened: its book loads at once while its annotations wait in the
// sandbox (orvl-sandbox.js) until the reader integrates them.

import { bookId } from '../../lib/library/book-identity.js';
import { cleanFileName } from '../../lib/library/file-names.js';
import { bookFile } from '../../lib/reader/book-file.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { currentAnnotations } from '../../lib/exchange/orvel-merge.js';
import {
  ORVL_FORMAT_VERSION, ORVL_TEXTS, bookKeysOf, buildOrvlDocuments, buildOrvlReadme, orvlDownloadName, orvlEntries,
  recordsOfBook, writeOrvlArchive,
} from '../../lib/exchange/orvl-document.js';
import { ORVL_OPEN_TEXTS, OrvlRefusal, openOrvlArchive } from '../../lib/exchange/orvl-open.js';
import { offerDownload } from '../chrome/download.js';
import { callFeature } from '../chrome/features.js';
import { hideLoading, notify, showLoading } from '../chrome/notifications.js';
import { state } from '../chrome/state-record.js';
import { documentLibrary } from '../reader/book-engines.js';
import { setOrvlSandbox } from './orvl-sandbox.js';

const DOWNLOAD_URL_LIFETIME_MS = 3_000;
const OPENING_PERCENT = 10;

const getItem = (key) => window.localStorage.getItem(key);
const zipEngine = () => documentLibrary('ZIP', 'JSZip');

// The bytes as opened, else those the host stores for the library record.
async function openBookBytes(record) {
  if (state.currentAB?.byteLength > 0) return state.currentAB;
  if (!record?._diskStored) return null;
  try {
    return await window.OrvelStorage.loadFile(record);
  } catch (failure) {
    console.warn('reading the stored book for the bundle failed:', failure);
    return null;
  }
}

async function libraryRecord() {
  if (!state._libId) return null;
  try {
    return (await callFeature('libGet', state._libId)) ?? null;
  } catch (failure) {
    console.warn('reading the library record for the bundle failed:', failure);
    return null;
  }
}

async function buildBundle() {
  const record = await libraryRecord();
  const bytes = await openBookBytes(record);
  if (!bytes || bytes.byteLength === 0) throw ORVL_TEXTS.noBytes;

  const keys = bookKeysOf({
    currentKey: callFeature('getCurrentBookKey'),
    libId: state._libId,
    contentHash: state._contentHash,
    bookId: bookId(state.fileName, state.currentFile?.size ?? bytes.byteLength ?? 0),
  });
  const now = new Date();
  const book = {
    title: state.bookTitle || cleanFileName(state.fileName),
    fileName: state.fileName,
    fileType: state.fileType,
    byteLength: bytes.byteLength,
    contentHash: state._contentHash,
    totalPages: state.totalPages,
    currentPage: state.currentPage,
    nlp: state.nlp,
    chapterTexts: state.chapterTexts,
  };
  const documents = buildOrvlDocuments({
    book,
    highlights: recordsOfBook(currentAnnotations(getItem, 'orvel_highlights', state.highlights), keys),
    bookmarks: recordsOfBook(currentAnnotations(getItem, 'orvel_bookmarks', state.bookmarks), keys),
    hlLabels: callFeature('getHlLabels') ?? {},
    hlStyle: callFeature('getHlStyle') ?? null,
    subjects: Array.isArray(record?.subjects) ? record.subjects : [],
    now,
  });
  const readme = buildOrvlReadme({ ...documents, localDate: now.toLocaleDateString() });
  const archive = await writeOrvlArchive(await zipEngine(), orvlEntries(documents, new Uint8Array(bytes), readme));
  return { archive, name: orvlDownloadName(book.title) };
}

export async function exportOrvlBundle() {
  if (!state.fileName) {
    notify(ORVL_TEXTS.openFirst);
    return;
  }
  if (!(state.currentAB?.byteLength > 0) && !state.currentFile) {
    notify(ORVL_TEXTS.noFileData);
    return;
  }
  notify(ORVL_TEXTS.building);
  try {
    const { archive, name } = await buildBundle();
    offerDownload(archive, name, 'application/zip', DOWNLOAD_URL_LIFETIME_MS);
    notify(ORVL_TEXTS.exported(name, archive.byteLength));
  } catch (failure) {
    console.error('exporting the bundle failed:', failure);
    notify(ORVL_TEXTS.exportFailed(sanitizeErrMsg(failure)));
  }
}

// Called by loadFile for a file of type orvl; a failure is thrown to it, which empties the reader
// and shows ".orvl error: …". The sandbox is set only once every check has passed, and only for a
// book that loadFile then accepts.
export async function loadOrvlBundle(bytes) {
  showLoading(ORVL_OPEN_TEXTS.opening, OPENING_PERCENT);
  const opened = await openOrvlArchive(bytes);
  const file = bookFile(opened.bookBytes, opened.fileName);
  setOrvlSandbox(opened.sandbox);
  hideLoading();
  if (opened.warning) notify(opened.warning);
  if (opened.sandbox.refused.length > 0) notify(ORVL_OPEN_TEXTS.notStored(opened.sandbox.refused));
  window.loadFile(file, true);
  // loadFile refused the book (it has told why): the bundle's load ends as failed, which empties
  // the sandbox with the reader.
  if (state.fileName !== opened.fileName) throw new OrvlRefusal(ORVL_OPEN_TEXTS.notValid);
}

Object.assign(window, { ORVL_FORMAT_VERSION, exportOrvlBundle, loadOrvlBundle });
