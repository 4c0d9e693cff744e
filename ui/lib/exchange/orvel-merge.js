// Merging a backup into the local data. Nothing is deleted: what is missing is added, the metadata of
// known books and the settings the document carries are replaced, the rest stays. Local annotations
// win over the document's copies of the same id. Every highlight, bookmark and Saved item passes the
// checks of incoming-records.js first; one that fails is counted as not stored, with the reason.
//
// A cloud pull merges in `sync` mode, which keeps this machine's changes: a known book takes the
// document's entry only when that entry was changed later there (`modifiedAt`; a document without
// one is older than any change here), while the last opening and the page reached are taken from the
// side that opened the book last; nothing deleted here (`io.deleted`) is added back; and the
// document's settings, labels and cached texts fill only what is not stored here. Only an explicit
// import lets the document win.
//
// Steps 2 to 9 run without yielding, so two merges (an import during a cloud pull) cannot interleave
// inside the annotation, tag, settings and list steps; the record writes of steps 1 and 10 are whole,
// and the later one wins.

import { parseRecordList } from '../chrome/typography.js';
import { unionById } from '../chrome/union-by-id.js';
import { appendMissing, isPlainObject } from '../chrome/stored-json.js';
import { recordKey } from '../chrome/deletion-list.js';
import { MAX_ENTRY_TEXT, acceptedLabels, acceptedSettings, checkedEntryFields, isBookIdShape, isCachedText } from './incoming-values.js';
import { unsavedText, withoutUnsaved } from './unsaved-records.js';
import { RECORD_LIMITS, checkBookmark, checkHighlight, checkSavedItem, checkedRecords, checkedRecordsInSlices } from './incoming-records.js';

export const TAGS_KEY = 'orvel_all_tags';
// The most names a document's folder, tag and subject lists give.
export const MAX_DOCUMENT_NAMES = 10_000;
const ANNOTATION_LISTS = [
  ['highlights', 'orvel_highlights', checkHighlight],
  ['bookmarks', 'orvel_bookmarks', checkBookmark],
];
const NUMBER_FIELDS = new Set(['fontSize', 'lineHeight', 'maxWidth']);

const nonEmptyArray = (value) => Array.isArray(value) && value.length > 0;
const notDeleted = (io, kind, keyOf) => (item) => !io.deleted.has(kind, keyOf(item));

function notStored(counts, reasons) {
  counts.notStored += reasons.length;
  counts.reasons.push(...reasons);
}

// The stored list and the one in memory, each record once: a record that a failed write left only in
// memory is kept.
export function currentAnnotations(getItem, key, inMemory) {
  let stored = null;
  try {
    stored = parseRecordList(getItem(key) ?? '');
  } catch {
    // Absent or unreadable: the list in memory is all there is.
  }
  return unionById(stored ?? [], inMemory);
}

function newRecord(fields) {
  return { name: fields.id, subjects: [], ...fields, modifiedAt: fields.modifiedAt ?? 0, needsReopen: true };
}

const PROGRESS_FIELDS = ['lastOpened', 'lastPage', 'totalPages'];
const time = (value) => Number(value) || 0;

// A cloud copy of a known book: its own fields only when they were changed there after the last
// change here; its progress only when it was opened there after the last opening here. Where
// neither side has a change time (a record from before change times, a document of a version
// without them), nothing changed here can be lost, and the later opening decides, as it did then.
function syncedRecord(current, fields) {
  const openedLater = time(fields.lastOpened) > time(current.lastOpened);
  const undated = time(fields.modifiedAt) === 0 && time(current.modifiedAt) === 0;
  const changedLater = time(fields.modifiedAt) > time(current.modifiedAt) || (undated && openedLater);
  const progress = {};
  const source = openedLater ? fields : current;
  for (const field of PROGRESS_FIELDS) if (Object.hasOwn(source, field)) progress[field] = source[field];
  const own = changedLater ? fields : {};
  return { ...current, ...own, ...progress, needsReopen: current.needsReopen };
}

// An explicit import lays the entry over the record; that is a change made here, dated by the
// library store when it writes the record (so the entry's own date is not taken).
function importedRecord(current, fields) {
  return { ...current, ...fields, modifiedAt: current.modifiedAt, needsReopen: current.needsReopen };
}

// A book deleted here and not added again since stays away, and so does its cached text.
const deletedBook = async (io, id) => io.deleted.has('books', id) && !(await io.records.get(id));

async function mergeBooks(books, io, counts, sync) {
  const past = books.length - MAX_DOCUMENT_NAMES;
  if (past > 0) notStored(counts, new Array(past).fill(`the books list holds more than ${MAX_DOCUMENT_NAMES.toLocaleString('en-US')} records`));
  for (const entry of books.slice(0, MAX_DOCUMENT_NAMES)) {
    try {
      if (!isPlainObject(entry) || !isBookIdShape(entry.id)) continue;
      if (sync && (await deletedBook(io, entry.id))) continue;
      // A field left out keeps the local value (or none, in a new record), and is told.
      const { fields, reason } = checkedEntryFields(entry);
      if (reason) notStored(counts, [reason]);
      let added = false;
      await io.records.replace(entry.id, (current) => {
        added = !current;
        if (!current) return newRecord(fields);
        return sync ? syncedRecord(current, fields) : importedRecord(current, fields);
      });
      if (added) counts.books += 1;
    } catch (failure) {
      notStored(counts, ['a book record could not be written']);
      console.warn(`backup entry ${entry?.id} not stored:`, failure);
    }
  }
}

// Answers null when the document holds no annotations, else { added } (list → the records it
// appended) and `saving`, the answer of the persist that writes them.
// The document's annotation lists checked, list → { records, refused }: before the merge, with the
// page's turn between slices of a long list (io.pause, when given).
async function checkedAnnotations(data, io) {
  const checked = {};
  const pause = io.pause ?? (() => undefined);
  for (const [list, , check] of ANNOTATION_LISTS) {
    if (nonEmptyArray(data[list])) checked[list] = await checkedRecordsInSlices(data[list], check, pause);
  }
  return checked;
}

function mergeAnnotations(checked, io, counts, sync) {
  const added = {};
  for (const [list, key] of ANNOTATION_LISTS) {
    if (!checked[list]) continue;
    const local = currentAnnotations(io.getItem, key, io.state[list]);
    const { records, refused } = checked[list];
    notStored(counts, refused);
    const incoming = sync ? records.filter(notDeleted(io, list, recordKey)) : records;
    const merged = appendMissing(local, incoming, recordKey);
    io.state[list] = merged.list;
    counts[list] = merged.added;
    added[list] = merged.list.slice(local.length);
  }
  return Object.keys(added).length > 0 ? { added, saving: io.persist(...Object.keys(added)) } : null;
}

// A list whose write did not reach the disk keeps none of the document's records; they are counted
// as not stored, with the failure.
async function keepWhatWasSaved(annotations, io, counts) {
  const { lists, unsaved } = withoutUnsaved(io.state, annotations.added, await annotations.saving);
  if (unsaved.length === 0) return;
  for (const missing of unsaved) {
    io.state[missing.list] = lists[missing.list];
    counts[missing.list] = 0;
    notStored(counts, new Array(missing.count).fill(unsavedText(missing, 'backup')));
  }
  await io.persist(...unsaved.map((missing) => missing.list));
  io.apply.views();
}

// The labels, tags, settings and lists are written into local storage, which the store file mirrors;
// once all of it has settled there (io.stored answers null), it is kept. Else it is told.
async function checkStored(io, counts) {
  const failure = await io.stored?.();
  if (failure) notStored(counts, [`the labels, tags, settings and lists may not be kept: ${failure}`]);
}

function mergeLabels(data, io, sync) {
  if (!isPlainObject(data.hlLabels) || Object.keys(data.hlLabels).length === 0) return;
  const incoming = acceptedLabels(data.hlLabels);
  io.labels.save(sync ? { ...io.labels.get(), ...incoming, ...io.labels.stored() } : { ...io.labels.get(), ...incoming });
  io.apply.labels();
}

// A stored tag list that cannot be parsed stops the merge here, with the parser's message.
function mergeTags(data, io, counts) {
  if (!nonEmptyArray(data.allTags)) return;
  const text = io.getItem(TAGS_KEY);
  const stored = text ? JSON.parse(text) : [];
  const local = Array.isArray(stored) ? stored : [];
  const tags = data.allTags.slice(0, MAX_DOCUMENT_NAMES).filter((tag) => typeof tag === 'string' && tag !== '' && tag.length <= RECORD_LIMITS.tag);
  const merged = appendMissing(local, tags);
  io.setItem(TAGS_KEY, JSON.stringify(merged.list));
  counts.tags = merged.added;
}

function mergeSettings(data, io, sync) {
  if (!isPlainObject(data.settings)) return;
  for (const [setting, text] of acceptedSettings(data.settings)) {
    if (sync && io.getItem(setting.key) !== null) continue;
    io.setItem(setting.key, text);
    if (NUMBER_FIELDS.has(setting.name)) io.state[setting.name] = Number(text);
    if (setting.name === 'fontFamily') io.state.fontFamily = text;
    io.apply.setting(setting.name, text);
  }
  io.apply.storageControls();
}

function mergeReadingList(data, io, counts, sync) {
  if (!nonEmptyArray(data.readingList)) return;
  const { records, refused } = checkedRecords(data.readingList, checkSavedItem);
  notStored(counts, refused);
  const incoming = sync ? records.filter(notDeleted(io, 'saved', io.readingList.keyOf)) : records;
  const merged = appendMissing(io.readingList.get(), incoming, io.readingList.keyOf);
  io.readingList.save(merged.list);
  io.apply.readingList();
}

const isName = (name) => typeof name === 'string' && name !== '';
const TOO_LONG_NAME = `a folder or subject name is longer than ${MAX_ENTRY_TEXT.toLocaleString('en-US')} characters`;

// The names of a document's list that are texts of a name's length; each longer one is told.
function names(list, counts) {
  const given = list.slice(0, MAX_DOCUMENT_NAMES).filter(isName);
  const kept = given.filter((name) => name.length <= MAX_ENTRY_TEXT);
  notStored(counts, new Array(given.length - kept.length).fill(TOO_LONG_NAME));
  return kept;
}

// A book entry's subjects are checked with its other fields (a list that fails is told there).
const entrySubjects = (entry) => (isPlainObject(entry) && Array.isArray(entry.subjects) ? entry.subjects.filter((name) => isName(name) && name.length <= MAX_ENTRY_TEXT) : []);

function mergeNames(data, io, counts) {
  if (Array.isArray(data.subjects)) io.subjects.save(appendMissing(io.subjects.get(), names(data.subjects, counts)).list);
  if (Array.isArray(data.books)) {
    const bookSubjects = data.books.slice(0, MAX_DOCUMENT_NAMES).flatMap(entrySubjects);
    io.subjects.save(appendMissing(io.subjects.get(), bookSubjects.slice(0, MAX_DOCUMENT_NAMES)).list);
  }
  if (Array.isArray(data.folders)) io.folders.save(appendMissing(io.folders.get(), names(data.folders, counts)).list);
}

async function mergeFolderAssignments(bookFolders, records, counts) {
  for (const [id, folder] of Object.entries(bookFolders)) {
    if (!isBookIdShape(id) || !isName(folder)) continue;
    if (folder.length > MAX_ENTRY_TEXT) {
      notStored(counts, [TOO_LONG_NAME]);
      continue;
    }
    try {
      await records.update(id, (current) => (current.folder ? null : { folder }));
    } catch (failure) {
      notStored(counts, ['a folder assignment could not be written']);
      console.warn(`folder of ${id} not stored:`, failure);
    }
  }
}

async function mergeTexts(fullTexts, io, counts, sync) {
  const { texts } = io;
  for (const [id, text] of Object.entries(fullTexts)) {
    if (!isBookIdShape(id) || !isCachedText(text)) continue;
    if (sync && (await deletedBook(io, id))) continue;
    try {
      if (sync && (await texts.has(id))) continue;
      await texts.put(id, text);
    } catch (failure) {
      notStored(counts, ['a cached book text could not be written']);
      console.warn(`cached text of ${id} not stored:`, failure);
    }
  }
}

// Answers { books, highlights, bookmarks, tags } (the numbers added and, for the annotations, saved),
// notStored (the number of records that failed their checks, of annotations whose list could not be
// saved, and of entries, folder assignments and cached texts whose write failed) and reasons (one
// text for each of those). Answers once the annotation lists' write has settled. `mode` is 'import' or 'sync'.
export async function mergeOrvelBackup(data, io, { mode = 'import' } = {}) {
  const sync = mode === 'sync';
  const counts = { books: 0, highlights: 0, bookmarks: 0, tags: 0, notStored: 0, reasons: [] };
  const checked = await checkedAnnotations(data, io);
  if (nonEmptyArray(data.books)) await mergeBooks(data.books, io, counts, sync);
  const annotations = mergeAnnotations(checked, io, counts, sync);
  mergeLabels(data, io, sync);
  mergeTags(data, io, counts);
  mergeSettings(data, io, sync);
  mergeReadingList(data, io, counts, sync);
  mergeNames(data, io, counts);
  if (isPlainObject(data.bookFolders)) await mergeFolderAssignments(data.bookFolders, io.records, counts);
  if (isPlainObject(data.fullTexts)) await mergeTexts(data.fullTexts, io, counts, sync);
  io.apply.views();
  if (annotations) await keepWhatWasSaved(annotations, io, counts);
  await checkStored(io, counts);
  return counts;
}
