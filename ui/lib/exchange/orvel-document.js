// The backup document: what it holds and in which order, and the status texts about it.

import { BACKUP_SETTINGS } from './incoming-values.js';
import { reasonsText } from './incoming-records.js';

export const ORVEL_FORMAT_VERSION = 3;
export const APP_VERSION_TEXT = 'Orvel Reader';

// A book entry from a library record, in its key order; the record's bytes and its host-side marks
// (author, custom cover, catalogue id, stored-on-disk and bundle flags) stay out.
export function bookEntry(record) {
  return {
    id: record.id,
    name: record.name,
    title: record.title,
    contentHash: record.contentHash || null,
    folder: record.folder || null,
    subjects: Array.isArray(record.subjects) ? record.subjects : [],
    fileType: record.fileType,
    size: record.size,
    addedAt: record.addedAt,
    lastOpened: record.lastOpened,
    lastPage: record.lastPage,
    totalPages: record.totalPages,
    wordCount: record.wordCount,
    needsReopen: record.needsReopen,
    cover: record.cover,
    readStatus: record.readStatus || null,
    modifiedAt: record.modifiedAt || 0,
  };
}

// Each setting's stored text; an empty or missing one gives the setting's fallback.
export function readBackupSettings(getItem) {
  const settings = {};
  for (const { name, key, fallback } of BACKUP_SETTINGS) {
    let text = null;
    try {
      text = getItem(key);
    } catch {
      // An unreadable setting is not stored.
    }
    settings[name] = typeof text === 'string' && text !== '' ? text : fallback;
  }
  return settings;
}

// The document in its key order. texts: library id to cached text.
export function assembleOrvelBackup({ records, highlights, bookmarks, hlLabels, allTags, readingList, getItem, folders, subjects, texts, now }) {
  const bookFolders = {};
  const fullTexts = {};
  for (const record of records) {
    if (record.folder) bookFolders[record.id] = record.folder;
    if (texts.has(record.id)) fullTexts[record.id] = texts.get(record.id);
  }
  return {
    _orvel: true,
    version: ORVEL_FORMAT_VERSION,
    exportedAt: now.toISOString(),
    appVersion: APP_VERSION_TEXT,
    books: records.map(bookEntry),
    highlights,
    bookmarks,
    hlLabels,
    allTags,
    readingList,
    settings: readBackupSettings(getItem),
    folders,
    bookFolders,
    subjects,
    fullTexts,
  };
}

export function backupFileName(now) {
  return `orvel-backup-${now.toISOString().slice(0, 10)}.orvel`;
}

const counted = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function exportedText(backup) {
  const parts = [counted(backup.books.length, 'book'), counted(backup.highlights.length, 'highlight'), counted(backup.bookmarks.length, 'bookmark')];
  if (backup.folders.length > 0) parts.push(counted(backup.folders.length, 'folder'));
  return `✓ Exported: ${parts.join(', ')}`;
}

export const NOT_A_BACKUP_TEXT = 'Not a valid .orvel file';
// A backup is read whole into the page: one larger than this is refused before it is read.
export const MAX_BACKUP_BYTES = 64 * 1024 * 1024;
export const TOO_LARGE_TEXT = `${NOT_A_BACKUP_TEXT}: larger than 64 MiB`;

// A parsed document is a backup when it is an object carrying a true marker.
export function isOrvelBackup(data) {
  return typeof data === 'object' && data !== null && !Array.isArray(data) && data._orvel === true;
}

export function newerVersionText(version) {
  return typeof version === 'number' && version > ORVEL_FORMAT_VERSION
    ? `File is from a newer version (v${version}). Some data may not restore correctly.`
    : null;
}

// The status after a merge: { text, isError }. formatDate shows a time in the user's locale.
export function restoredStatus(counts, exportedAt, formatDate) {
  const tally = `${counts.books} new book records, ${counts.highlights} highlights, ${counts.bookmarks} bookmarks, ${counts.tags} tags`;
  if (counts.notStored > 0) {
    const why = counts.reasons?.length ? ` — ${reasonsText(counts.reasons)}` : '';
    return { text: `Restored with errors (${counts.notStored} not stored${why}): ${tally}`, isError: true };
  }
  const when = typeof exportedAt === 'string' ? new Date(exportedAt) : null;
  const exported = when && !Number.isNaN(when.getTime()) ? ` (exported ${formatDate(when)})` : '';
  return { text: `✓ Restored${exported}: ${tally}`, isError: false };
}
