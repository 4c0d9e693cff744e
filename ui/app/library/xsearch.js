// The search across every library book's cached text and the open book's whole text, in its modal.
// The cached texts are read from their store once per opening of the modal (and lower-cased once);
// each keystroke then only scans them.

import { MIN_QUERY, hitLocation, lowerText, markedSentence, resultsStatus, searchTargets } from '../../lib/library/library-search.js';
import { escHtml } from '../../lib/library/library-view.js';
import { cleanFileName } from '../../lib/library/file-names.js';
import { callFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { getCachedEntries } from './cached-texts.js';
import { libGetAll } from './library-storage.js';

const DEBOUNCE_MS = 300;
const TAG_DELAY_MS = 50;
const IDLE_STATUS = 'Type to search your library';
const SHELF_ICON = '<svg class="icon" aria-hidden="true"><use href="#ico-shelf"/></svg>';

window._xsTimer = null;
let generation = 0;
// This opening's cached entries (a promise of id → { text, length, lower }), read at its first search.
let openingTexts = null;
let openBookLower = { text: null, lower: '' };

const byId = (id) => document.getElementById(id);

function setStatus(text) {
  byId('xs-status').textContent = text;
}

function cancelPending() {
  clearTimeout(window._xsTimer);
  window._xsTimer = null;
}

function onInput(event) {
  cancelPending();
  const query = event.target.value.trim();
  window._xsTimer = setTimeout(() => runXSearch(query), DEBOUNCE_MS);
}

function onKey(event) {
  if (event.key !== 'Escape') return;
  event.stopPropagation();
  closeXSearch();
}

export function openXSearch() {
  const modal = byId('xsearch-modal');
  const field = byId('xsearch-input');
  cancelPending();
  generation += 1;
  openingTexts = null;
  field.value = '';
  setStatus(IDLE_STATUS);
  byId('xs-results').replaceChildren();
  if (!field.dataset.wired) {
    field.dataset.wired = '1';
    field.addEventListener('input', onInput);
    field.addEventListener('keydown', onKey);
    modal.addEventListener('click', (event) => {
      if (event.target === modal) closeXSearch();
    });
    byId('xs-close').addEventListener('click', closeXSearch);
  }
  modal.classList.add('open');
  field.focus();
}

export function closeXSearch() {
  cancelPending();
  generation += 1;
  byId('xsearch-modal')?.classList.remove('open');
}

export function openXSearchForTag(tag) {
  openXSearch();
  setTimeout(() => {
    const field = byId('xsearch-input');
    field.value = `#${String(tag)}`;
    field.dispatchEvent(new Event('input'));
  }, TAG_DELAY_MS);
}

function cachedEntries(records) {
  openingTexts ??= getCachedEntries(records.map((record) => record.id)).then((entries) => {
    for (const entry of entries.values()) entry.lower = lowerText(entry.text);
    return entries;
  }, (failure) => {
    openingTexts = null;
    throw failure;
  });
  return openingTexts;
}

function openBookTarget() {
  if (!state.fullText || !state.fileName) return null;
  if (openBookLower.text !== state.fullText) openBookLower = { text: state.fullText, lower: lowerText(state.fullText) };
  return {
    id: state._libId || 'current',
    title: state.bookTitle || cleanFileName(state.fileName),
    totalPages: state.totalPages,
    text: state.fullText,
    length: state.fullText.length,
    lower: openBookLower.lower,
  };
}

function targetsFrom(records, entries) {
  const targets = [];
  const open = openBookTarget();
  if (open) targets.push(open);
  for (const record of records) {
    const entry = entries.get(record.id);
    if (!entry || (state._libId && record.id === state._libId)) continue;
    targets.push({ id: record.id, title: record.title || record.name, totalPages: record.totalPages, ...entry });
  }
  return targets;
}

function jumpTo(group, hit) {
  closeXSearch();
  if (group.id === 'current' || group.id === state._libId) {
    if (hit.page) callFeature('goToPage', hit.page);
    return;
  }
  callFeature('openFromLibrary', group.id, hit.page ? { page: hit.page } : {});
}

function groupNode(group, query) {
  const block = document.createElement('div');
  block.className = 'xs-book-group';
  const header = document.createElement('div');
  header.className = 'xs-book-header';
  header.innerHTML = `${SHELF_ICON} ${escHtml(group.title)} <span class="xs-book-count">(${String(group.hits.length)})</span>`;
  const hits = document.createElement('div');
  hits.className = 'xs-book-hits';
  header.addEventListener('click', () => { hits.hidden = !hits.hidden; });
  for (const hit of group.hits) {
    const item = document.createElement('div');
    item.className = 'xs-hit';
    item.innerHTML = `<div class="xs-hit-loc">${escHtml(hitLocation(hit))}</div>${markedSentence(hit.sentence, query, escHtml)}`;
    item.addEventListener('click', () => jumpTo(group, hit));
    hits.append(item);
  }
  block.append(header, hits);
  return block;
}

export async function runXSearch(query) {
  const mine = ++generation;
  const results = byId('xs-results');
  const text = String(query ?? '');
  if (text.length < MIN_QUERY) {
    setStatus(IDLE_STATUS);
    results.replaceChildren();
    return;
  }
  setStatus('Searching\u2026');
  results.replaceChildren();
  let targets;
  try {
    const records = await libGetAll();
    const entries = await cachedEntries(records);
    if (mine !== generation) return;
    targets = targetsFrom(records, entries);
  } catch (failure) {
    if (mine !== generation) return;
    console.error('reading the library for the search failed:', failure);
    setStatus('Library unavailable');
    return;
  }
  const groups = searchTargets(targets, text);
  if (!groups.length) {
    const empty = document.createElement('div');
    empty.className = 'xs-empty';
    empty.innerHTML = `No results for "${escHtml(text)}"`;
    results.append(empty);
    setStatus('No results');
    return;
  }
  setStatus(resultsStatus(groups));
  results.append(...groups.map((group) => groupNode(group, text)));
}

// The palette's list gains this search at its end.
const earlierPaletteCommands = window.getPaletteCommands;

export function getPaletteCommands(...args) {
  const earlier = typeof earlierPaletteCommands === 'function' ? earlierPaletteCommands(...args) : [];
  return [...earlier, {
    group: 'File',
    icon: 'search',
    label: 'Search all library books',
    sub: 'Find text across your entire library',
    action: () => {
      openXSearch();
      callFeature('closePalette');
    },
  }];
}

Object.assign(window, { openXSearch, closeXSearch, runXSearch, openXSearchForTag, getPaletteCommands });
