// The subject master list: distinct names, at most a hundred, in the order they were added.

import { readStoredArray } from '../../lib/chrome/stored-json.js';
import { MAX_SUBJECTS, SUBJECTS_KEY, firstDistinct } from '../../lib/library/name-lists.js';

export function getSubjectList() {
  return readStoredArray((key) => window.localStorage.getItem(key), SUBJECTS_KEY);
}

export function saveSubjectList(subjects) {
  try {
    window.localStorage.setItem(SUBJECTS_KEY, JSON.stringify(firstDistinct(subjects, MAX_SUBJECTS)));
  } catch (failure) {
    console.warn(`could not store ${SUBJECTS_KEY}:`, failure);
  }
}

Object.assign(window, { getSubjectList, saveSubjectList });
