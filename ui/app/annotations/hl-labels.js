// The colour labels the reader gave the four highlight colours, and the buttons that show them.

import { COLOR_KEYS, DEFAULT_HL_LABELS } from '../../lib/annotations/highlight-records.js';
import { labelsOverDefaults } from '../../lib/annotations/notes-model.js';
import { readStoredObject } from '../../lib/chrome/stored-json.js';
import { saveStored } from '../chrome/saving.js';

export const HL_LABELS_KEY = 'orvel_hl_labels';

export function getHlLabels() {
  return labelsOverDefaults(readStoredObject((key) => window.localStorage.getItem(key), HL_LABELS_KEY));
}

export function saveHlLabels(labels) {
  saveStored('settings', HL_LABELS_KEY, labels);
}

// The toolbar's colour buttons, their tips and the selection toolbar show the current labels.
export function initHlLabels() {
  const labels = getHlLabels();
  for (const color of COLOR_KEYS) {
    const label = labels[color];
    if (!label) continue;
    const span = document.getElementById(`hl-label-${color}`);
    if (span) span.textContent = label;
    document.getElementById(`hl-btn-${color}`)?.setAttribute('data-tip', `\u25cf ${label} \u2014 select text first`);
    const selSpan = document.querySelector(`#sel-toolbar [data-color="${color}"] span:not(.hl-dot)`);
    if (selSpan) selSpan.textContent = label;
  }
}

// The labels are stored settings: they are applied once those have come back.
setTimeout(() => window.whenSettingsReady?.().then(initHlLabels, () => {}), 0);

Object.assign(window, { DEFAULT_HL_LABELS, getHlLabels, saveHlLabels, initHlLabels });
