// On an empty library the drop zone offers a sample text to try the reader with. The sample opens
// like a dropped file, but is never offered for saving by itself: it can still be saved from the menu.

import { SAMPLE_FILE_NAME, SAMPLE_TEXT } from '../../lib/chrome/sample-text.js';
import { callFeature } from './features.js';
import { state } from './state-record.js';

const SEEN_SAMPLE_KEY = 'orvel_seen_sample';

function markSeen() {
  try {
    window.localStorage.setItem(SEEN_SAMPLE_KEY, '1');
  } catch (failure) {
    console.warn(`could not store ${SEEN_SAMPLE_KEY}:`, failure);
  }
}

export async function maybeShowSampleOffer() {
  if (window.localStorage.getItem(SEEN_SAMPLE_KEY)) return;
  const records = await callFeature('libGetAll');
  if (records?.length > 0) {
    markSeen();
    return;
  }
  const area = document.getElementById('sample-offer');
  if (!area) return;
  const line = document.createElement('div');
  line.className = 'drop-sub';
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'sample-link';
  button.textContent = 'try a sample';
  button.addEventListener('click', loadSampleText);
  line.append('PDF · EPUB · TXT · DOCX', document.createTextNode(' · '), button);
  area.replaceChildren(line);
}

export function loadSampleText() {
  markSeen();
  document.getElementById('sample-offer')?.replaceChildren();
  state._noSaveOffer = true;
  callFeature('loadFile', new File([SAMPLE_TEXT], SAMPLE_FILE_NAME, { type: 'text/plain' }));
}

Object.assign(window, { maybeShowSampleOffer, loadSampleText });
