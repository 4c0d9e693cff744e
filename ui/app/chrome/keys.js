// The page's key handler: it reads the situation (what has the focus, which dialog or menu is open),
// asks the key table what the press does, and does it. The book title, a button to the keyboard,
// answers Enter and Space here too.

import { decideKey } from '../../lib/chrome/key-decision.js';
import { hasFeature, tryFeature } from './features.js';
import { state } from './state-record.js';
import { isMenuOpen } from './app-menu.js';
import { isPaletteOpen } from './palette.js';

// Inputs whose arrow keys do not move a caret or a value.
const PLAIN_INPUTS = new Set(['button', 'submit', 'reset', 'checkbox', 'image', 'file', 'color']);

export function focusKind(element) {
  if (!element || element === document.body) return 'other';
  if (element.isContentEditable) return 'editable';
  const tag = element.tagName;
  if (tag === 'TEXTAREA') return 'text';
  if (tag === 'SELECT') return 'select';
  if (tag !== 'INPUT') return 'other';
  const type = (element.getAttribute('type') || 'text').toLowerCase();
  if (type === 'range') return 'slider';
  return PLAIN_INPUTS.has(type) ? 'other' : 'text';
}

// A layer fading out no longer takes the pointer, and no longer the keys either.
function shown(element) {
  if (!element.getClientRects().length) return false;
  const style = getComputedStyle(element);
  return style.visibility !== 'hidden' && style.pointerEvents !== 'none';
}

// A dialog holds the keys while it is shown: a modal element, a modal overlay or the library.
export function dialogShown() {
  const candidates = document.querySelectorAll('[aria-modal="true"], .modal-overlay.open, #library-modal.open');
  return [...candidates].some((element) => element.id !== 'palette' && shown(element));
}

export function handleKey(event) {
  if (event.isComposing || event.defaultPrevented) return;
  const situation = {
    focus: focusKind(document.activeElement),
    paletteOpen: isPaletteOpen(),
    menuOpen: isMenuOpen(),
    dialogOpen: dialogShown(),
    readingMode: Boolean(state.readingMode),
    bookOpen: Boolean(state.fileName),
    armed: Boolean(window._pendingHighlightColor || window._pendingNoteMode),
    rightToLeft: Boolean(state.fileName && state.rightToLeft),
    installed: hasFeature,
  };
  const { actions, preventDefault } = decideKey(event, situation);
  if (preventDefault) event.preventDefault();
  for (const { name, args } of actions) tryFeature(name, ...args);
}

function onTitleKey(event) {
  if (event.key !== 'Enter' && event.key !== ' ') return;
  event.preventDefault();
  event.stopPropagation();
  tryFeature('openPalette');
}

document.addEventListener('keydown', handleKey);
document.getElementById('book-title')?.addEventListener('keydown', onTitleKey);

Object.assign(window, { handleKey });
