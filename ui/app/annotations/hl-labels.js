// The colour labels the reader gave the four highlight colours.

import { DEFAULT_HL_LABELS } from '../../lib/annotations/highlight-records.js';
import { readStoredObject } from '../../lib/chrome/stored-json.js';

export const HL_LABELS_KEY = 'orvel_hl_labels';

export function getHlLabels() {
  return { ...DEFAULT_HL_LABELS, ...readStoredObject((key) => window.localStorage.getItem(key), HL_LABELS_KEY) };
}

export function saveHlLabels(labels) {
  try {
    window.localStorage.setItem(HL_LABELS_KEY, JSON.stringify(labels));
  } catch (failure) {
    console.warn(`could not store ${HL_LABELS_KEY}:`, failure);
  }
}

Object.assign(window, { DEFAULT_HL_LABELS, getHlLabels, saveHlLabels });
