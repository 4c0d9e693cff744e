// The user's folder names, in the order they were made.

import { readStoredArray } from '../../lib/chrome/stored-json.js';
import { FOLDERS_KEY } from '../../lib/library/name-lists.js';

export function getFolderList() {
  return readStoredArray((key) => window.localStorage.getItem(key), FOLDERS_KEY);
}

export function saveFolderList(folders) {
  try {
    window.localStorage.setItem(FOLDERS_KEY, JSON.stringify(folders));
  } catch (failure) {
    console.warn(`could not store ${FOLDERS_KEY}:`, failure);
  }
}

Object.assign(window, { getFolderList, saveFolderList });
