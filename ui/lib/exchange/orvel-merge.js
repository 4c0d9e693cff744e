// Merging a backup into the local data. Nothing is deleted: what is missing is added, the metadata of
// known books and the settings the document carries are replaced, the rest stays. Local annotations
// win over the document's copies of the same id.
//
// A cloud pull merges in `sync` mode, which keeps this machine's changes: a known book takes the
// document's entry only when that book was opened later there, and the document's settings, labels
// and cached texts fill only what is not stored here. Only an explicit import lets the document win.
//
// Steps 2 to 9 run without yielding, so two merges (an import during a cloud pull) cannot interleave
// inside the annotation, tag, settings and list steps; the record writes of steps 1 and 10 are whole,
// and the later one wins.

import { parseRecordList } from '../chrome/typography.js';
import { unionById } from '../chrome/union-by-id.js';
import { appendMissing, isPlainObject } from '../chrome/stored-json.js';
import { acceptedLabels, acceptedSettings, isBookIdShape, isCachedText, typedEntryFields } from './incoming-values.js';

export const TAGS_KEY = 'orvel_all_tags';
const ANNOTATION_LISTS = [
  ['highlights', 'orvel_highlights'],
  ['bookmarks', 'orvel_bookmarks'],
];
const NUMBER_FIELDS = new Set(['fontSize', 'lineHeight', 'maxWidth']);

const nonEmptyArray = (value) => Array.isArray(value) && value.length > 0;
const hasId = (record) => typeof record.id === 'string' || typeof record.id === 'number';
const idKey = (record) => `${typeof record.id}:${record.id}`;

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
  return { name: fields.id, subjects: [], ...fields, needsReopen: true };
}

const openedLater = (entry, current) => Number(entry.lastOpened) > Number(current.lastOpened || 0);

async function mergeBooks(books, records, counts, sync) {
  for (const entry of books) {
    try {
      if (!isPlainObject(entry) || !isBookIdShape(entry.id)) continue;
      const fields = typedEntryFields(entry);
      let added = false;
      await records.replace(entry.id, (current) => {
        added = !current;
        if (!current) return newRecord(fields);
        if (sync && !openedLater(fields, current)) return current;
        return { ...current, ...fields, needsReopen: current.needsReopen };
      });
      if (added) counts.books += 1;
    } catch (failure) {
      counts.notStored += 1;
      console.warn(`backup entry ${entry?.id} not stored:`, failure);
    }
  }
}

function mergeAnnotations(data, io, counts) {
  for (const [list, key] of ANNOTATION_LISTS) {
    if (!nonEmptyArray(data[list])) continue;
    const local = currentAnnotations(io.getItem, key, io.state[list]);
    const incoming = data[list].filter((record) => isPlainObject(record) && hasId(record));
    const merged = appendMissing(local, incoming, idKey);
    io.state[list] = merged.list;
    counts[list] = merged.added;
  }
  if (nonEmptyArray(data.highlights) || nonEmptyArray(data.bookmarks)) io.persist();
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
  const merged = appendMissing(local, data.allTags.filter((tag) => typeof tag === 'string' && tag !== ''));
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

function mergeReadingList(data, io) {
  if (!nonEmptyArray(data.readingList)) return;
  const merged = appendMissing(io.readingList.get(), data.readingList.filter(isPlainObject), io.readingList.keyOf);
  io.readingList.save(merged.list);
  io.apply.readingList();
}

const names = (list) => list.filter((name) => typeof name === 'string' && name !== '');

function mergeNames(data, io) {
  if (Array.isArray(data.subjects)) io.subjects.save(appendMissing(io.subjects.get(), names(data.subjects)).list);
  if (Array.isArray(data.books)) {
    const bookSubjects = data.books.flatMap((entry) => (isPlainObject(entry) && Array.isArray(entry.subjects) ? names(entry.subjects) : []));
    io.subjects.save(appendMissing(io.subjects.get(), bookSubjects).list);
  }
  if (Array.isArray(data.folders)) io.folders.save(appendMissing(io.folders.get(), names(data.folders)).list);
}

async function mergeFolderAssignments(bookFolders, records, counts) {
  for (const [id, folder] of Object.entries(bookFolders)) {
    if (!isBookIdShape(id) || typeof folder !== 'string' || folder === '') continue;
    try {
      await records.update(id, (current) => (current.folder ? null : { folder }));
    } catch (failure) {
      counts.notStored += 1;
      console.warn(`folder of ${id} not stored:`, failure);
    }
  }
}

async function mergeTexts(fullTexts, texts, counts, sync) {
  for (const [id, text] of Object.entries(fullTexts)) {
    if (!isBookIdShape(id) || !isCachedText(text)) continue;
    try {
      if (sync && (await texts.has(id))) continue;
      await texts.put(id, text);
    } catch (failure) {
      counts.notStored += 1;
      console.warn(`cached text of ${id} not stored:`, failure);
    }
  }
}

// Answers { books, highlights, bookmarks, tags } (the numbers added) and notStored, the number of
// entries, folder assignments and cached texts whose write failed. `mode` is 'import' or 'sync'.
export async function mergeOrvelBackup(data, io, { mode = 'import' } = {}) {
  const sync = mode === 'sync';
  const counts = { books: 0, highlights: 0, bookmarks: 0, tags: 0, notStored: 0 };
  if (nonEmptyArray(data.books)) await mergeBooks(data.books, io.records, counts, sync);
  mergeAnnotations(data, io, counts);
  mergeLabels(data, io, sync);
  mergeTags(data, io, counts);
  mergeSettings(data, io, sync);
  mergeReadingList(data, io);
  mergeNames(data, io);
  if (isPlainObject(data.bookFolders)) await mergeFolderAssignments(data.bookFolders, io.records, counts);
  if (isPlainObject(data.fullTexts)) await mergeTexts(data.fullTexts, io.texts, counts, sync);
  io.apply.views();
  return counts;
}
