// The command palette: a searchable list of the reader's commands over a backdrop. Its input is a
// combobox over the result list; the four keys it handles (the arrows, Enter, Escape) stay here and
// never reach the page's key handler. Closing gives the focus back to where the reader was.

import { filterPaletteRows, groupHeadings, highlightMatch, pageFromAnswer, pagePrompt } from '../../lib/chrome/palette-filter.js';
import { callFeature, tryFeature } from './features.js';
import { state } from './state-record.js';
import { textElement } from './dialog-parts.js';

const ICONS = {
  nav: '<path d="M8 2.5v11M4 9.5l4 4 4-4"/>',
  search: '<circle cx="7" cy="7" r="4.5"/><path d="M10.5 10.5 14 14"/>',
  toc: '<path d="M2.5 4h11M2.5 8h11M2.5 12h11"/>',
  view: '<rect x="2" y="3" width="12" height="10" rx="1.5"/><path d="M6 3v10"/>',
  theme: '<circle cx="8" cy="8" r="3"/><path d="M8 1.5v1.5M8 13v1.5M1.5 8H3M13 8h1.5M3.4 3.4l1 1M11.6 11.6l1 1M3.4 12.6l1-1M11.6 4.4l1-1"/>',
  font: '<path d="M3.5 13.5 8 2.5l4.5 11M5.2 9.5h5.6"/>',
  voice: '<path d="M2.5 6h2.5L8.5 3v10L5 10H2.5zM11 5.5a3.5 3.5 0 0 1 0 5"/>',
  chart: '<path d="M3 13V8M6.5 13V4M10 13V6.5M13.5 13V2.5"/>',
  hl: '<circle cx="8" cy="8" r="4.5" fill="currentColor"/>',
  bm: '<path d="M4.5 2.5h7v11L8 11l-3.5 2.5z"/>',
  note: '<rect x="2.5" y="2.5" width="11" height="11" rx="1.5"/><path d="M5 6h6M5 8.5h6M5 11h3.5"/>',
  notes: '<path d="M2.5 2.5h8l3 3v8h-11z"/><path d="M10.5 2.5v3h3M5 8.5h6M5 11h4"/>',
  open: '<path d="M2 4.5A1.5 1.5 0 0 1 3.5 3h3L8 4.5h4.5A1.5 1.5 0 0 1 14 6v5.5a1.5 1.5 0 0 1-1.5 1.5h-9A1.5 1.5 0 0 1 2 11.5z"/>',
  lib: '<path d="M3 3v10M6 3v10M9.2 3.8l2.8-.8 2.5 9.6-2.8.8z"/>',
  export: '<path d="M8 2v8M5 5l3-3 3 3M2.5 9.5v3a1 1 0 0 0 1 1h9a1 1 0 0 0 1-1v-3"/>',
  dl: '<path d="M8 2v8M5 7l3 3 3-3M2.5 13.5h11"/>',
  share: '<circle cx="4" cy="8" r="1.8"/><circle cx="12" cy="4" r="1.8"/><circle cx="12" cy="12" r="1.8"/><path d="M5.6 7.2 10.4 4.8M5.6 8.8l4.8 2.4"/>',
  'hl-yellow': '<circle cx="8" cy="8" r="4.5" fill="#f0d080" stroke="none"/>',
  'hl-teal': '<circle cx="8" cy="8" r="4.5" fill="#7ecdc0" stroke="none"/>',
  'hl-rose': '<circle cx="8" cy="8" r="4.5" fill="#e89aaa" stroke="none"/>',
  'hl-blue': '<circle cx="8" cy="8" r="4.5" fill="#7aafd8" stroke="none"/>',
};

export let _palFiltered = [];
export let _palSel = 0;
let returnFocus = null;
let query = '';

const byId = (id) => document.getElementById(id);

export function getPaletteIcon(key) {
  const shape = Object.hasOwn(ICONS, key) ? ICONS[key] : ICONS.note;
  return `<svg class="icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">${shape}</svg>`;
}

export function isPaletteOpen() {
  return Boolean(byId('palette-backdrop')?.classList.contains('open'));
}

function rowNode(command, index, marked) {
  const node = textElement('div', 'pal-row');
  node.id = `pal-row-${index}`;
  node.setAttribute('role', 'option');
  node.setAttribute('aria-selected', 'false');
  const icon = textElement('span', 'pal-icon');
  icon.innerHTML = getPaletteIcon(command.icon);
  const text = textElement('span', 'pal-text');
  const label = textElement('span', 'pal-label');
  // Built from escaped pieces (the label may be the reader's own text).
  label.innerHTML = marked;
  text.append(label);
  if (command.sub) text.append(textElement('span', 'pal-sub', command.sub));
  node.append(icon, text);
  if (command.shortcut) node.append(textElement('kbd', 'pal-key', command.shortcut));
  node.addEventListener('click', () => runPaletteCmd(index));
  node.addEventListener('mousemove', () => {
    if (_palSel !== index) setPaletteSel(index);
  });
  return node;
}

export function renderPaletteResults(text = '') {
  query = String(text ?? '');
  const rows = filterPaletteRows(window.getPaletteCommands(), query, state.totalPages);
  _palFiltered = rows;
  _palSel = 0;
  const list = byId('palette-results');
  const input = byId('palette-input');
  if (!rows.length) {
    list.replaceChildren(textElement('div', 'pal-empty', 'No matching commands'));
    input?.removeAttribute('aria-activedescendant');
    return;
  }
  const headings = groupHeadings(rows, query);
  const nodes = [];
  rows.forEach((command, index) => {
    if (headings[index]) nodes.push(textElement('div', 'pal-group', command.group));
    nodes.push(rowNode(command, index, highlightMatch(command.label, query)));
  });
  list.replaceChildren(...nodes);
  setPaletteSel(0);
}

export function setPaletteSel(index) {
  _palSel = index;
  const rows = byId('palette-results').querySelectorAll('.pal-row');
  rows.forEach((row, i) => {
    row.classList.toggle('selected', i === index);
    row.setAttribute('aria-selected', String(i === index));
  });
  const selected = rows[index];
  if (!selected) return;
  byId('palette-input')?.setAttribute('aria-activedescendant', selected.id);
  selected.scrollIntoView({ block: 'nearest' });
}

export function openPalette() {
  if (!isPaletteOpen()) returnFocus = document.activeElement;
  byId('palette-backdrop').classList.add('open');
  byId('palette').classList.add('open');
  const input = byId('palette-input');
  input.value = '';
  renderPaletteResults('');
  input.focus();
}

export function closePalette() {
  const wasOpen = isPaletteOpen();
  byId('palette-backdrop')?.classList.remove('open');
  byId('palette')?.classList.remove('open');
  if (!wasOpen) return;
  const back = returnFocus;
  returnFocus = null;
  // A hidden input keeps the focus (and with it the keys) unless the focus moves on.
  if (back && back !== document.body && back.isConnected) back.focus();
  else if (byId('palette').contains(document.activeElement)) document.activeElement.blur();
}

function promptPage() {
  const total = state.totalPages;
  callFeature('showInlineInput', pagePrompt(total), String(state.currentPage), (answer) => {
    const page = pageFromAnswer(answer);
    if (page) callFeature('goToPage', page);
  });
}

function openTOC() {
  if (!state.sidebarOpen) callFeature('toggleSidebar');
  const list = byId('toc-list');
  if (list) list.scrollTop = 0;
  const header = document.querySelector('#sidebar .sidebar-header');
  if (!header) return;
  header.classList.remove('pulse');
  // Read the layout so that the class added again restarts the flash.
  void header.offsetWidth;
  header.classList.add('pulse');
}

const NAMED = {
  promptPage,
  openSearch: () => callFeature('openSearch'),
  openTOC,
  editHlLabels: () => callFeature('openHlLabelEditor'),
};

export function runPaletteCmd(index) {
  const command = _palFiltered[index];
  if (!command) return undefined;
  closePalette();
  if (command.goToPage) return callFeature('goToPage', command.goToPage);
  if (typeof command.action === 'string') return NAMED[command.action]?.();
  if (typeof command.action === 'function') return command.action();
  return undefined;
}

function onInputKey(event) {
  switch (event.key) {
    case 'ArrowDown':
      event.preventDefault();
      if (_palSel < _palFiltered.length - 1) setPaletteSel(_palSel + 1);
      break;
    case 'ArrowUp':
      event.preventDefault();
      if (_palSel > 0) setPaletteSel(_palSel - 1);
      break;
    case 'Enter':
      event.preventDefault();
      runPaletteCmd(_palSel);
      break;
    case 'Escape':
      event.preventDefault();
      if (!tryFeature('disarmAnnotationTools')) closePalette();
      break;
    default:
      return;
  }
  event.stopPropagation();
}

function installPalette() {
  const input = byId('palette-input');
  if (!input) return;
  input.addEventListener('keydown', onInputKey);
  input.addEventListener('input', () => renderPaletteResults(input.value));
  byId('palette-backdrop').addEventListener('click', closePalette);
}

installPalette();

Object.assign(window, { openPalette, closePalette, renderPaletteResults, setPaletteSel, runPaletteCmd, highlightMatch, getPaletteIcon });
