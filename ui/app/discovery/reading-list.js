// The Saved list: catalogue items the reader keeps for later.

import { readStoredArray } from '../../lib/chrome/stored-json.js';
import { READING_LIST_KEY, readlistKey } from '../../lib/discovery/reading-list-key.js';

export const _readlistKey = readlistKey;

export function getReadingList() {
  return readStoredArray((key) => window.localStorage.getItem(key), READING_LIST_KEY);
}

export function saveReadingList(list) {
  try {
    window.localStorage.setItem(READING_LIST_KEY, JSON.stringify(list ?? []));
  } catch (failure) {
    console.warn(`could not store ${READING_LIST_KEY}:`, failure);
  }
}

Object.assign(window, { getReadingList, saveReadingList, _readlistKey });
