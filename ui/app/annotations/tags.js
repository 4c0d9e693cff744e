// Tags on highlights: the tag prompt (its chips and suggestions) and the master list of every tag
// ever used, kept under orvel_all_tags so that a tag outlives its last highlight.

import { cleanTag, mergeAllTags, tagSuggestions } from '../../lib/annotations/notes-model.js';
import { readStoredArray } from '../../lib/chrome/stored-json.js';
import { tryFeature } from '../chrome/features.js';
import { saveStored } from '../chrome/saving.js';
import { persist, state } from '../chrome/state-record.js';

export const ALL_TAGS_KEY = 'orvel_all_tags';
const EPUB_REPAINT_DELAY_MS = 50;

// The id of the highlight the prompt edits; null while it is closed.
let tagTargetId = null;

const byId = (id) => document.getElementById(id);

function findHighlight(hlId) {
  if (hlId === null || hlId === undefined) return null;
  return state.highlights.find((record) => String(record?.id) === String(hlId)) ?? null;
}

export function getAllTags() {
  return mergeAllTags(state.highlights, readStoredArray((key) => window.localStorage.getItem(key), ALL_TAGS_KEY));
}

export function persistAllTags() {
  saveStored('tags', ALL_TAGS_KEY, getAllTags());
}

function chip(className, text) {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

export function renderTagChips() {
  const row = byId('tag-chips');
  if (!row) return;
  const tags = findHighlight(tagTargetId)?.tags ?? [];
  if (!tags.length) {
    row.replaceChildren(chip('tag-chips-empty', 'No tags yet'));
    return;
  }
  row.replaceChildren(...tags.map((tag) => {
    const element = chip('tag-chip', `#${tag}`);
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'tag-chip-del';
    remove.textContent = '\u00d7';
    remove.setAttribute('aria-label', `Remove #${tag}`);
    remove.addEventListener('click', () => removeTagFromHighlight(tagTargetId, tag));
    element.append(remove);
    return element;
  }));
}

function clearInputAndSuggest() {
  const input = byId('tag-input');
  if (input) input.value = '';
  renderTagSuggestions('');
}

export function renderTagSuggestions(query) {
  const row = byId('tag-autocomplete');
  if (!row) return;
  const suggestions = tagSuggestions(getAllTags(), findHighlight(tagTargetId)?.tags, query);
  row.replaceChildren(...suggestions.map((tag) => {
    const element = chip('tag-suggest', `#${tag}`);
    element.addEventListener('click', () => {
      if (tagTargetId !== null) addTagToHighlight(tagTargetId, tag);
      clearInputAndSuggest();
    });
    return element;
  }));
}

export function addTagToHighlight(hlId, tag) {
  const record = findHighlight(hlId);
  if (!record) return;
  if (!Array.isArray(record.tags)) record.tags = [];
  if (record.tags.includes(tag)) return;
  record.tags.push(tag);
  persist('highlights');
  persistAllTags();
  renderTagChips();
  tryFeature('renderNotesPanel');
}

export function removeTagFromHighlight(hlId, tag) {
  const record = findHighlight(hlId);
  if (!record || !Array.isArray(record.tags)) return;
  record.tags = record.tags.filter((kept) => kept !== tag);
  persist('highlights');
  renderTagChips();
  tryFeature('renderNotesPanel');
}

export function addTagFromInput() {
  const input = byId('tag-input');
  const tag = cleanTag(input?.value);
  if (!tag || tagTargetId === null) return;
  addTagToHighlight(tagTargetId, tag);
  clearInputAndSuggest();
}

export function showTagPrompt(hlId) {
  tagTargetId = hlId;
  const prompt = byId('tag-prompt');
  if (!prompt) return;
  prompt.classList.add('open');
  renderTagChips();
  renderTagSuggestions('');
  const input = byId('tag-input');
  if (input) {
    input.value = '';
    input.focus();
  }
}

export function dismissTagPrompt() {
  byId('tag-prompt')?.classList.remove('open');
  tagTargetId = null;
  setTimeout(() => tryFeature('reapplyEpubHighlights'), EPUB_REPAINT_DELAY_MS);
  tryFeature('renderNotesPanel');
}

function bindInput() {
  const input = byId('tag-input');
  if (!input) return;
  input.addEventListener('input', () => renderTagSuggestions(input.value));
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      addTagFromInput();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      dismissTagPrompt();
    }
  });
}

bindInput();

Object.assign(window, {
  getAllTags,
  persistAllTags,
  showTagPrompt,
  addTagFromInput,
  addTagToHighlight,
  removeTagFromHighlight,
  renderTagChips,
  renderTagSuggestions,
  dismissTagPrompt,
});
Object.defineProperty(window, '_tagTargetId', { get: () => tagTargetId, configurable: true });
