// Reading a received bundle, which is hostile input. The archive is read from its own central
// directory, which may hold a few entries, each name once; the sizes it declares are held to the
// caps (the book as large as the reader opens, each JSON document 16 MiB, everything read 256 MiB
// together) before anything is inflated, and each entry is then inflated only up to its declared
// size and must give exactly that. The manifest must be a bundle's, and the book inside may not be
// another bundle or a backup. Nothing here touches the reader: the caller sets the sandbox from the
// answer.

import { isPlainObject } from '../chrome/stored-json.js';
import { HL_STYLES } from '../annotations/mark-css.js';
import { MAX_BOOK_BYTES, getFileType } from '../library/book-types.js';
import { EntrySizeError, readCapped } from '../archive/capped-entry.js';
import { acceptedLabels } from './incoming-values.js';
import { RECORD_LIMITS, checkBookmark, checkHighlight, checkedRecords, reasonsText } from './incoming-records.js';
import { ORVL_FORMAT_VERSION } from './orvl-document.js';
import { MAX_SUBJECTS } from '../library/name-lists.js';
import { TooManyEntries, ZipDirectoryError, entryData, readZipDirectory } from '../archive/zip-directory.js';

const MAX_JSON_BYTES = 16 * 1024 * 1024;
const MAX_TOTAL_BYTES = 256 * 1024 * 1024;
const JSON_ENTRIES = ['manifest.json', 'annotations.json', 'analysis.json', 'subjects.json'];
const FALLBACK_BOOK_ENTRIES = ['book.epub', 'book.pdf', 'book.txt', 'book.docx'];
// A bundle writes six entries; room for a few a later version may add.
export const MAX_ORVL_ENTRIES = 64;
const STORED = 0;
const DEFLATED = 8;

const NOT_VALID = 'Not a valid .orvl file';
export const ORVL_OPEN_TEXTS = Object.freeze({
  opening: 'Opening .orvl bundle…',
  notValid: NOT_VALID,
  noManifest: `${NOT_VALID} — missing manifest.json`,
  tooLarge: `${NOT_VALID} — too large when unpacked`,
  nested: `${NOT_VALID} — it holds another bundle`,
  damaged: (reason) => `${NOT_VALID} — ${reason}`,
  twice: (name) => `${NOT_VALID} — it holds ${name} twice`,
  wrongSize: (name) => `${NOT_VALID} — ${name} does not hold the size it declares`,
  noBook: 'Book file not found in .orvl bundle',
  newer: (version) => `Bundle is from a newer version (v${version}) — some data may not show`,
  failed: (message) => `.orvl error: ${message}`,
  notStored: (reasons) => `Shared annotations: ${reasons.length} not stored — ${reasonsText(reasons)}`,
});

// The refusals of this module: their message is the one the user reads.
export class OrvlRefusal extends Error {}

const refuse = (text) => {
  throw new OrvlRefusal(text);
};

const isBookEntry = (name) => name.startsWith('book.');

// Every entry that may be read is within its cap, and those read together (the JSON documents and
// the largest book candidate) within the total.
function checkDeclaredSizes(directory) {
  let json = 0;
  let book = 0;
  for (const entry of directory) {
    if (JSON_ENTRIES.includes(entry.name)) {
      if (!(entry.uncompressedSize <= MAX_JSON_BYTES)) refuse(ORVL_OPEN_TEXTS.tooLarge);
      json += entry.uncompressedSize;
    } else if (isBookEntry(entry.name)) {
      if (!(entry.uncompressedSize <= MAX_BOOK_BYTES)) refuse(ORVL_OPEN_TEXTS.tooLarge);
      book = Math.max(book, entry.uncompressedSize);
    }
  }
  if (json + book > MAX_TOTAL_BYTES) refuse(ORVL_OPEN_TEXTS.tooLarge);
}

const directoryReason = (failure) => (failure instanceof ZipDirectoryError ? failure.message : 'not a ZIP archive');

// The directory by name; a name given twice would let one entry be checked and another read.
function directoryByName(bytes) {
  let directory;
  try {
    directory = readZipDirectory(bytes, { maxEntries: MAX_ORVL_ENTRIES });
  } catch (failure) {
    refuse(failure instanceof TooManyEntries ? ORVL_OPEN_TEXTS.damaged(`it holds more than ${MAX_ORVL_ENTRIES} entries`) : NOT_VALID);
  }
  const byName = new Map();
  for (const entry of directory) {
    if (byName.has(entry.name)) refuse(ORVL_OPEN_TEXTS.twice(entry.name));
    byName.set(entry.name, entry);
  }
  checkDeclaredSizes(directory);
  return byName;
}

// An entry's bytes, or null when it is absent or a folder. An entry that inflates past its declared
// size refuses the whole bundle as too large; one that gives less (or any byte when it declares
// none) as damaged.
async function readEntry(bytes, byName, name) {
  const entry = byName.get(name);
  if (!entry || entry.dir) return null;
  if (entry.encrypted || (entry.method !== STORED && entry.method !== DEFLATED)) refuse(ORVL_OPEN_TEXTS.damaged(`${name} is not stored or deflated`));
  let data;
  try {
    data = entryData(bytes, entry);
  } catch (failure) {
    refuse(ORVL_OPEN_TEXTS.damaged(directoryReason(failure)));
  }
  try {
    return await readCapped({ name, stored: entry.method === STORED, data }, entry.uncompressedSize);
  } catch (failure) {
    if (failure instanceof EntrySizeError) refuse(failure.past && entry.uncompressedSize > 0 ? ORVL_OPEN_TEXTS.tooLarge : ORVL_OPEN_TEXTS.wrongSize(name));
    refuse(ORVL_OPEN_TEXTS.damaged(`${name} cannot be inflated`));
  }
}

const decoder = new TextDecoder('utf-8');

// A JSON document, or null when it is absent, unreadable or not an object.
async function readDocument(bytes, byName, name) {
  const entryBytes = await readEntry(bytes, byName, name);
  if (!entryBytes) return null;
  try {
    const value = JSON.parse(decoder.decode(entryBytes));
    return isPlainObject(value) ? value : null;
  } catch {
    return null;
  }
}

async function readManifest(bytes, byName) {
  const manifestBytes = await readEntry(bytes, byName, 'manifest.json');
  if (!manifestBytes) refuse(ORVL_OPEN_TEXTS.noManifest);
  let manifest;
  try {
    manifest = JSON.parse(decoder.decode(manifestBytes));
  } catch {
    refuse(NOT_VALID);
  }
  if (!isPlainObject(manifest) || manifest._orvl !== true) refuse(NOT_VALID);
  if (typeof manifest.version !== 'number' || !Number.isFinite(manifest.version)) refuse(NOT_VALID);
  return manifest;
}

// A manifest's texts no real bundle makes longer: a name or a title, a hash or a time. Longer counts
// as not given.
const MAX_NAME_LENGTH = RECORD_LIMITS.source;
const MAX_MARK_LENGTH = RECORD_LIMITS.time;
const textOrNull = (value, max = MAX_NAME_LENGTH) => (typeof value === 'string' && value !== '' && value.length <= max ? value : null);

// The bundle's subject names that are texts of a subject's length, the first MAX_SUBJECTS; each one
// past those or longer is refused with its reason.
function subjectNames(list) {
  const names = [];
  const refused = [];
  for (const name of Array.isArray(list) ? list : []) {
    if (typeof name !== 'string' || name.trim() === '') continue;
    if (name.length > MAX_NAME_LENGTH) refused.push(`a subject is longer than ${MAX_NAME_LENGTH.toLocaleString('en-US')} characters`);
    else if (names.length >= MAX_SUBJECTS) refused.push(`the bundle holds more than ${MAX_SUBJECTS} subjects`);
    else names.push(name);
  }
  return { names, refused };
}

// The book's file name without any folder; the manifest's type names it when it gives none.
function bookFileName(manifest) {
  const given = textOrNull(manifest.fileName)?.split(/[\\/]/).pop();
  return given || `book.${textOrNull(manifest.fileType) ?? 'epub'}`;
}

function isBundleName(name) {
  return getFileType(name) === 'orvl' || /\.orvel$/i.test(name);
}

// The sandbox's records passed the same checks as a backup's; `refused` holds the reason for each
// record left out.
function sandboxOf(manifest, annotations, analysis, subjects) {
  const highlights = checkedRecords(annotations?.highlights, checkHighlight);
  const bookmarks = checkedRecords(annotations?.bookmarks, checkBookmark);
  const subjectList = subjectNames(subjects?.subjects);
  return {
    highlights: highlights.records,
    bookmarks: bookmarks.records,
    refused: [...highlights.refused, ...bookmarks.refused, ...subjectList.refused],
    hlLabels: isPlainObject(annotations?.hlLabels) ? acceptedLabels(annotations.hlLabels) : {},
    hlStyle: HL_STYLES.includes(annotations?.hlStyle) ? annotations.hlStyle : null,
    analysis,
    subjects: subjectList.names,
    source: (textOrNull(manifest.title, Infinity) ?? textOrNull(manifest.fileName, Infinity) ?? '').slice(0, RECORD_LIMITS.source),
    contentHash: textOrNull(manifest.contentHash, MAX_MARK_LENGTH),
    exportedAt: textOrNull(manifest.exportedAt, MAX_MARK_LENGTH),
  };
}

// Answers { sandbox, fileName, bookBytes, warning } or fails with an OrvlRefusal.
export async function openOrvlArchive(input) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  const byName = directoryByName(bytes);
  const manifest = await readManifest(bytes, byName);

  const fileName = bookFileName(manifest);
  if (isBundleName(fileName)) refuse(ORVL_OPEN_TEXTS.nested);
  const typed = textOrNull(manifest.fileType) ? `book.${manifest.fileType}` : null;
  const bookEntry = [typed, ...FALLBACK_BOOK_ENTRIES].find((name) => name && byName.has(name) && !byName.get(name).dir);
  if (!bookEntry) refuse(ORVL_OPEN_TEXTS.noBook);

  const annotations = await readDocument(bytes, byName, 'annotations.json');
  const analysis = await readDocument(bytes, byName, 'analysis.json');
  const subjects = await readDocument(bytes, byName, 'subjects.json');
  const bookBytes = await readEntry(bytes, byName, bookEntry);
  return {
    sandbox: sandboxOf(manifest, annotations, analysis, subjects),
    fileName,
    bookBytes,
    warning: manifest.version > ORVL_FORMAT_VERSION ? ORVL_OPEN_TEXTS.newer(manifest.version) : null,
  };
}
