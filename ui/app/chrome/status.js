// The page's status after a book has loaded, and the enabling of the entries that need a book.

import { getCachedTokens } from './book-tokens.js';
import { hasFeature, tryFeature } from './features.js';
import { state } from './state-record.js';
import { themeLabel } from '../../lib/chrome/theme-cycle.js';

const BUNDLE_BANNER_DELAY_MS = 500;
const BOOK_MENU_ITEMS = ['menu-export', 'menu-download', 'menu-share', 'menu-print', 'menu-export-orvl'];

// The count is taken once per book from the book's shared token list; the reset clears it.
export function getCachedWordCount() {
  if (!state.fullText) return 0;
  if (typeof state._cachedWordCount !== 'number') state._cachedWordCount = getCachedTokens().length;
  return state._cachedWordCount;
}

export function updateStatus() {
  tryFeature('startSession');
  // A received bundle's annotations that wait for the reader are offered after each status update.
  if (window._orvlSandboxAnnotations && !window._orvlSandboxIntegrated) {
    setTimeout(() => {
      if (window._orvlSandboxAnnotations && !window._orvlSandboxIntegrated) tryFeature('showOrvlSandboxBanner');
    }, BUNDLE_BANNER_DELAY_MS);
  }
  const words = getCachedWordCount();
  const line = document.getElementById('stat-words');
  if (line) line.textContent = words ? `${words.toLocaleString()} words` : '—';
  tryFeature('updateProgress');
  tryFeature('registerOpenTab');
  tryFeature('applyGutenbergMeta');
}

// A control whose operations (data-needs) are not installed yet is disabled.
const missingOperation = (control) => (control.dataset.needs ?? '').split(' ').some((name) => name && !hasFeature(name));

export function updateMenuState() {
  const bookOpen = Boolean(state.fileName);
  const inLibrary = Boolean(state._libId);

  const saveRow = document.getElementById('menu-save-lib');
  if (saveRow) {
    saveRow.hidden = inLibrary;
    saveRow.classList.toggle('disabled', !bookOpen);
  }
  for (const control of document.querySelectorAll('[data-needs]')) control.disabled = missingOperation(control);
  for (const id of BOOK_MENU_ITEMS) {
    const item = document.getElementById(id);
    if (item) item.disabled = !bookOpen || missingOperation(item);
  }
  const saveButton = document.getElementById('btn-add-lib');
  if (saveButton) saveButton.hidden = !(bookOpen && !inLibrary);

  const label = document.getElementById('menu-theme-label');
  if (label) label.textContent = themeLabel(document.documentElement.getAttribute('data-theme'));
}

Object.assign(window, { getCachedWordCount, updateStatus, updateMenuState });
