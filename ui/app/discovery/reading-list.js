// The Saved list: papers and catalogue books the reader hearted, kept for later.

import { readStoredArray } from '../../lib/chrome/stored-json.js';
import { READING_LIST_KEY, readlistKey } from '../../lib/discovery/reading-list-key.js';
import { badgeText, toggleInList } from '../../lib/discovery/saved-list.js';
import { libGetAll } from '../library/library-storage.js';
import { tryFeature } from '../chrome/features.js';
import { noteDeleted } from '../chrome/deleted-here.js';

export const _readlistKey = readlistKey;

export function getReadingList() {
  return readStoredArray((key) => window.localStorage.getItem(key), READING_LIST_KEY);
}

export function saveReadingList(list) {
  try {
    window.localStorage.setItem(READING_LIST_KEY, JSON.stringify(list ?? []));
  } catch (failure) {
    console.warn(`could not store ${READING_LIST_KEY}:`, failure);
  }
}

export function isInReadingList(item) {
  const key = readlistKey(item);
  return getReadingList().some((saved) => readlistKey(saved) === key);
}

function paintHeart(button, saved) {
  button.classList.toggle('saved', saved);
  button.textContent = saved ? '♥' : '♡';
  button.title = saved ? 'Remove from Saved' : 'Save to ★ Saved tab';
}

export function toggleReadingListItem(item) {
  const { list, saved } = toggleInList(getReadingList(), item, Date.now());
  saveReadingList(list);
  updateReadlistCount();
  const key = readlistKey(item);
  if (!saved) noteDeleted('saved', [key]);
  // Keys are compared as values: they come from catalogue answers and never enter a selector.
  for (const button of document.querySelectorAll('.heart-btn')) {
    if (button.dataset.rlkey === key) paintHeart(button, saved);
  }
  if (window._gbActiveTab === 'readlist') tryFeature('renderReadingList');
  return saved;
}

export function buildHeartBtn(item) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'heart-btn';
  button.dataset.rlkey = readlistKey(item);
  paintHeart(button, isInReadingList(item));
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleReadingListItem(item);
  });
  return button;
}

export function clearReadingList() {
  noteDeleted('saved', getReadingList().map(readlistKey));
  saveReadingList([]);
  updateReadlistCount();
  if (window._gbActiveTab === 'readlist') tryFeature('renderReadingList');
}

export async function updateReadlistCount() {
  let want = 0;
  try {
    want = (await libGetAll()).filter((record) => record?.readStatus === 'want').length;
  } catch {
    want = 0;
  }
  const badge = document.getElementById('readlist-count');
  if (!badge) return;
  const text = badgeText(getReadingList().length, want);
  badge.textContent = text;
  badge.hidden = !text;
}

Object.assign(window, {
  getReadingList, saveReadingList, _readlistKey, isInReadingList, toggleReadingListItem, buildHeartBtn, clearReadingList, updateReadlistCount,
});
