// The list of what was deleted on this machine (highlights, bookmarks, library books, Saved items),
// kept under its own settings key and never put into a backup: a cloud pull consults it so that a
// record deleted here is not added back from another machine's copy.

import { deletionsText, isDeleted, readDeletions, withDeleted } from '../../lib/chrome/deletion-list.js';

export const DELETIONS_KEY = 'orvel_deleted_here';

const read = () => readDeletions(window.localStorage.getItem(DELETIONS_KEY));

// kind: one of the deletion kinds; keys: the deleted records' keys.
export function noteDeleted(kind, keys) {
  const list = [...keys];
  if (list.length === 0) return;
  try {
    window.localStorage.setItem(DELETIONS_KEY, deletionsText(withDeleted(read(), kind, list, Date.now())));
  } catch (failure) {
    console.error(`could not store ${DELETIONS_KEY}:`, failure);
  }
}

// What is deleted now, read once for one merge.
export function deletionsHere() {
  const deletions = read();
  return { has: (kind, key) => isDeleted(deletions, kind, key) };
}
