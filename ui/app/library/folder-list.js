// The user's folder names, in the order they were made.

import { parseFolderList } from '../../lib/library/theme-groups.js';
import { FOLDERS_KEY } from '../../lib/library/name-lists.js';

// Entries that are not names (a backup may carry anything) are left out.
export function getFolderList() {
  try {
    return parseFolderList(window.localStorage.getItem(FOLDERS_KEY));
  } catch {
    return [];
  }
}

export function saveFolderList(folders) {
  try {
    window.localStorage.setItem(FOLDERS_KEY, JSON.stringify(folders));
  } catch (failure) {
    console.warn(`could not store ${FOLDERS_KEY}:`, failure);
  }
}

Object.assign(window, { getFolderList, saveFolderList });
