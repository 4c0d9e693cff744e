// The notes tab: the open book's highlights and notes (and a shared bundle's, while it is looked at),
// newest first (drawn as they are scrolled to), filtered by colour, each with its tags, and a click that goes to its place.

import { HL_COLORS, colorKeyOf, highlightsForBook } from '../../lib/annotations/highlight-records.js';
import { noteExcerpt, noteMeta } from '../../lib/annotations/notes-model.js';
import { callFeature, tryFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { deleteHighlight, getCurrentBookKey } from './highlights.js';
import { textElement } from '../chrome/dialog-parts.js';
import { drawLazily } from '../chrome/lazy-list.js';

const EMPTY_TEXT = 'No annotations yet. Select text to highlight.';

// A button whose click does its own thing and never reaches the item under it.
function ownButton(className, text, action) {
  const button = textElement('button', className, text);
  button.type = 'button';
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    action();
  });
  return button;
}

function sandboxedHighlights() {
  try {
    const shared = callFeature('getOrvlSandboxedHighlights');
    return Array.isArray(shared) ? shared : [];
  } catch (failure) {
    console.warn('listing the shared bundle\'s highlights failed:', failure);
    return [];
  }
}

function noteItem(record) {
  const colors = HL_COLORS[colorKeyOf(record.color)];
  const item = textElement('div', 'hl-note-item fadein');
  if (record._sandboxed) item.classList.add('note-item-sandboxed');
  item.dataset.id = String(record.id);
  item.style.borderLeftColor = colors.border;
  item.style.background = colors.bg;

  const meta = textElement('div', 'hl-meta', noteMeta(record));
  const note = typeof record.note === 'string' ? record.note.trim() : '';
  if (note) meta.append(textElement('em', null, ` \u00b7 ${note}`));

  // A shared copy is the bundle's alone: ✕ takes it out of the bundle's sandbox, and it takes no tags
  // (it is not stored), so that neither ever reaches the reader's own record of the same id.
  const remove = record._sandboxed ? () => tryFeature('removeOrvlSandboxHighlight', record) : () => deleteHighlight(record.id);
  item.append(
    ownButton('hl-del', '\u2715', remove),
    textElement('div', 'hl-text', noteExcerpt(record.text)),
    meta,
  );
  const tags = Array.isArray(record.tags) ? record.tags.filter((tag) => typeof tag === 'string') : [];
  if (tags.length) {
    const row = textElement('div', 'hl-tags');
    row.append(...tags.map((tag) => ownButton('hl-tag-chip', `#${tag}`, () => tryFeature('openXSearchForTag', tag))));
    item.append(row);
  }
  if (!record._sandboxed) item.append(ownButton('hl-add-tag', '+ tag', () => tryFeature('showTagPrompt', record.id)));
  item.addEventListener('click', () => tryFeature('jumpToHighlight', record));
  return item;
}

export function renderNotesPanel() {
  const list = document.getElementById('notes-list');
  if (!list) return;
  let items = [...highlightsForBook(state.highlights, getCurrentBookKey()), ...sandboxedHighlights()]
    .filter((record) => record && typeof record === 'object');
  if (state.noteFilter !== 'all') items = items.filter((record) => colorKeyOf(record.color) === state.noteFilter);
  if (!items.length) {
    list.replaceChildren(textElement('div', 'notes-empty', EMPTY_TEXT));
    return;
  }
  drawLazily(list, items.reverse(), noteItem);
}

export function filterNotes(color, button) {
  state.noteFilter = color;
  for (const other of document.querySelectorAll('.note-filter-btn')) {
    other.classList.toggle('active', button ? other === button : other.dataset.filter === color);
  }
  renderNotesPanel();
}

export function setNoteFilter(color, button) {
  filterNotes(color, button);
}

Object.assign(window, { renderNotesPanel, setNoteFilter, filterNotes });
