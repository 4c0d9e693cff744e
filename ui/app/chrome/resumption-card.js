// The card that offers, at start, to continue the book read last where it was left; and the one-time
// tip with the main keys.

import { resumptionCandidate, resumptionSub, resumptionTitle } from '../../lib/chrome/resumption.js';
import { callFeature } from './features.js';
import { notify } from './notifications.js';

const SHOWN_MS = 8_000;
const HIDE_AFTER_MS = 280;
const TIP_DELAY_MS = 1_500;
const TIP_SEEN_KEY = 'orvel_seen';
const TIP_TEXT = 'Tip: Ctrl+F to search · Arrow keys to navigate · Esc for reading mode';

let resumptionTimer = null;
let hideTimer = null;

const byId = (id) => document.getElementById(id);

export async function checkResumption() {
  try {
    const record = resumptionCandidate(await callFeature('libGetAll'), Date.now());
    if (!record) return;
    const card = byId('resumption-card');
    byId('res-title').textContent = resumptionTitle(record);
    byId('res-sub').textContent = resumptionSub(record, callFeature('timeAgo', record.lastOpened) ?? '');
    byId('res-btn').onclick = () => {
      dismissResumption();
      callFeature('openFromLibrary', record.id);
    };
    clearTimeout(hideTimer);
    card.style.display = '';
    requestAnimationFrame(() => card.classList.add('visible'));
    clearTimeout(resumptionTimer);
    resumptionTimer = setTimeout(dismissResumption, SHOWN_MS);
  } catch (failure) {
    console.warn('the resumption card was not shown:', failure);
  }
}

export function showResumptionCard() {
  return checkResumption();
}

export function dismissResumption() {
  clearTimeout(resumptionTimer);
  resumptionTimer = null;
  const card = byId('resumption-card');
  if (!card) return;
  card.classList.remove('visible');
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    card.style.display = 'none';
  }, HIDE_AFTER_MS);
}

// Shown once per installation; the settings are read after they have been restored from the host.
export function showFirstRunTip() {
  if (window.localStorage.getItem(TIP_SEEN_KEY)) return;
  notify(TIP_TEXT);
  try {
    window.localStorage.setItem(TIP_SEEN_KEY, '1');
  } catch (failure) {
    console.warn(`could not store ${TIP_SEEN_KEY}:`, failure);
  }
}

setTimeout(() => {
  Promise.resolve(callFeature('whenSettingsReady')).then(showFirstRunTip);
}, TIP_DELAY_MS);

Object.assign(window, { showResumptionCard, checkResumption, dismissResumption });
Object.defineProperty(window, '_resumptionTimer', { get: () => resumptionTimer, configurable: true });
