// What integrating a bundle's sandbox adds to the reader's own annotations and subjects. A
// highlight whose text the reader already highlighted (in any book), or a bookmark on the same page
// with the same label, is not added twice; an added record whose id is already used here gets a
// fresh one, so that deleting one record never deletes two.

import { firstDistinct } from '../library/name-lists.js';

export const MAX_BOOK_SUBJECTS = 5;

// newId(taken): a fresh record id that `taken` refuses for none.
function idGiver(localRecords, newId) {
  const used = new Set(localRecords.map((record) => record?.id));
  return (id) => {
    const kept = id !== undefined && id !== null && !used.has(id) ? id : newId((candidate) => used.has(candidate));
    used.add(kept);
    return kept;
  };
}

const bookmarkPlace = (record) => `${record.page}:${record.label}`;

// Answers { highlights, bookmarks }: the copies to append. bookKey: the open book's key (null keeps
// each record's own).
export function integrableRecords({ sandbox, highlights, bookmarks, bookKey, source, newId }) {
  const giveId = idGiver([...highlights, ...bookmarks], newId);
  const knownTexts = new Set(highlights.map((record) => record?.text));
  const knownPlaces = new Set(bookmarks.map((record) => record && bookmarkPlace(record)));

  const addedHighlights = [];
  for (const record of sandbox.highlights) {
    if (knownTexts.has(record.text)) continue;
    knownTexts.add(record.text);
    const { _sandboxed, _sandboxSource, ...own } = record;
    addedHighlights.push({ ...own, id: giveId(record.id), bookKey: bookKey || record.bookKey, _integrated: true, _integratedFrom: source });
  }
  const addedBookmarks = [];
  for (const record of sandbox.bookmarks) {
    if (knownPlaces.has(bookmarkPlace(record))) continue;
    knownPlaces.add(bookmarkPlace(record));
    addedBookmarks.push({ ...record, id: giveId(record.id), bookKey: bookKey || record.bookKey });
  }
  return { highlights: addedHighlights, bookmarks: addedBookmarks };
}

// The record's subjects followed by the bundle's, each once, the first five.
export function integratedSubjects(own, incoming) {
  return firstDistinct([...(Array.isArray(own) ? own : []), ...incoming], MAX_BOOK_SUBJECTS);
}

const counted = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

export const SANDBOX_TEXTS = Object.freeze({
  title: 'Shared annotations',
  counts: (sandbox) => `${counted(sandbox.highlights.length, 'highlight')} · ${counted(sandbox.bookmarks.length, 'bookmark')} · Shown in teal — not saved to your library`,
  view: 'View in notes panel',
  integrate: 'Integrate into my library',
  dismiss: 'Dismiss',
  shown: 'Showing shared annotations in teal — Integrate to save them permanently',
  confirm: (sandbox) => `Integrate ${counted(sandbox.highlights.length, 'highlight')} and ${counted(sandbox.bookmarks.length, 'bookmark')} from "${sandbox.source}" into your library?\n\nThey will be merged with your own notes and saved permanently.`,
  integrated: (h, b) => `Integrated ${h} highlights and ${b} bookmarks ✓`,
  styleQuestion: (style) => `This bundle uses "${style}" highlight style. Apply it to your library?`,
});
