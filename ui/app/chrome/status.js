// The page's status after a book has loaded, and the enabling of the entries that need a book.

import { getCachedTokens } from './book-tokens.js';
import { tryFeature } from './features.js';
import { state } from './state-record.js';

const BOOK_MENU_ITEMS = ['menu-export', 'menu-download', 'menu-share', 'menu-print', 'menu-export-orvl'];

// The count is taken once per book from the book's shared token list; the reset clears it.
export function getCachedWordCount() {
  if (!state.fullText) return 0;
  if (typeof state._cachedWordCount !== 'number') state._cachedWordCount = getCachedTokens().length;
  return state._cachedWordCount;
}

export function updateStatus() {
  tryFeature('startSession');
  const words = getCachedWordCount();
  const line = document.getElementById('stat-words');
  if (line) line.textContent = words ? `${words.toLocaleString()} words` : '—';
  tryFeature('updateProgress');
  tryFeature('applyGutenbergMeta');
}

function currentThemeName() {
  return document.documentElement.getAttribute('data-theme') || 'light';
}

export function updateMenuState() {
  const bookOpen = Boolean(state.fileName);
  const inLibrary = Boolean(state._libId);

  const saveRow = document.getElementById('menu-save-lib');
  if (saveRow) {
    saveRow.hidden = inLibrary;
    saveRow.classList.toggle('disabled', !bookOpen);
  }
  for (const id of BOOK_MENU_ITEMS) {
    const item = document.getElementById(id);
    if (item) item.disabled = !bookOpen;
  }
  const saveButton = document.getElementById('btn-add-lib');
  if (saveButton) saveButton.hidden = !(bookOpen && !inLibrary);

  const themeLabel = document.getElementById('menu-theme-label');
  if (themeLabel) {
    const theme = currentThemeName();
    themeLabel.textContent = `Theme: ${theme.charAt(0).toUpperCase()}${theme.slice(1)}`;
  }
}

Object.assign(window, { getCachedWordCount, updateStatus, updateMenuState });
