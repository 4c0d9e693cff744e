// Reading mode: only the book stays on screen, with a slim bar above it holding the reading strip
// (the open book, its chapters and other library books) when the strip setting is on.

import { isImageAddress } from '../../lib/library/library-view.js';
import { cleanFileName } from '../../lib/library/file-names.js';
import {
  LABEL_CUTS, MAX_CHAPTER_TABS, MAX_LIBRARY_TABS, activeChapterIndex, chapterLabels, chapterStartPage, cutLabel,
} from '../../lib/chrome/reading-strip.js';
import { tryFeature } from './features.js';
import { saveStored } from './saving.js';
import { state } from './state-record.js';

const STRIP_KEY = 'orvel_reading_strip';
const CHART_REDRAW_MS = 100;

const readStripSetting = () => {
  try {
    return window.localStorage.getItem(STRIP_KEY) !== 'off';
  } catch {
    return true;
  }
};

let _showReadingStrip = readStripSetting();
// Each build of the strip takes a number; one overtaken by a later build places nothing.
let stripGeneration = 0;

const stripElement = () => document.getElementById('reading-strip');

function showBarSetting() {
  document.body.classList.toggle('reading-strip-off', !_showReadingStrip);
}

function markStripButtons() {
  document.getElementById('strip-toggle-on')?.classList.toggle('active', _showReadingStrip);
  document.getElementById('strip-toggle-off')?.classList.toggle('active', !_showReadingStrip);
}

export function clearReadingStrip() {
  stripGeneration += 1;
  stripElement()?.replaceChildren();
}

export function toggleReadingMode() {
  state.readingMode = !state.readingMode;
  const on = state.readingMode;
  document.body.classList.toggle('reading-mode', on);
  document.getElementById('reading-mode-btn')?.classList.toggle('active', on);
  document.getElementById('sidebar')?.classList.toggle('collapsed', on || !state.sidebarOpen);
  document.getElementById('panel')?.classList.toggle('collapsed', on || !state.panelOpen);
  showBarSetting();
  if (on) {
    if (_showReadingStrip) tryFeature('buildReadingStrip');
    return;
  }
  clearReadingStrip();
  if (state.nlp) setTimeout(() => tryFeature('renderChapterChart'), CHART_REDRAW_MS);
}

export function setReadingStrip(show) {
  _showReadingStrip = Boolean(show);
  saveStored('settings', STRIP_KEY, _showReadingStrip ? 'on' : 'off');
  markStripButtons();
  showBarSetting();
  if (!state.readingMode) return;
  if (_showReadingStrip) tryFeature('buildReadingStrip');
  else clearReadingStrip();
}

// The setting is read again here: the stored settings may have come back, or a backup merged one,
// since the script started.
export function initStripSetting() {
  _showReadingStrip = readStripSetting();
  markStripButtons();
  showBarSetting();
}

function stripTab(kinds, tooltip, label, onClick, thumb) {
  const tab = document.createElement('button');
  tab.type = 'button';
  tab.className = `rs-tab ${kinds}`;
  tab.title = tooltip;
  if (thumb !== undefined) tab.append(thumbnail(thumb));
  const text = document.createElement('span');
  text.textContent = label;
  tab.append(text);
  tab.addEventListener('click', onClick);
  return tab;
}

function thumbnail(address) {
  if (!isImageAddress(address)) {
    const placeholder = document.createElement('span');
    placeholder.className = 'rs-thumb-placeholder';
    placeholder.textContent = '\ud83d\udcd6';
    return placeholder;
  }
  const image = document.createElement('img');
  image.className = 'rs-thumb';
  image.alt = '';
  image.src = address;
  return image;
}

function sectionHead(text) {
  const divider = document.createElement('span');
  divider.className = 'rs-divider';
  const label = document.createElement('span');
  label.className = 'rs-label';
  label.textContent = text;
  return [divider, label];
}

const coverOf = (record) => record?.customCover || record?.cover || null;

async function openBookCover() {
  if (!state._libId) return null;
  try {
    return coverOf(await window.libGet(state._libId));
  } catch {
    return null;
  }
}

async function libraryRecords() {
  try {
    return (await window.libGetAll()) ?? [];
  } catch {
    return [];
  }
}

function markChapter(tab) {
  for (const other of document.querySelectorAll('#reading-strip .rs-chapter.active')) other.classList.remove('active');
  tab.classList.add('active');
  tab.scrollIntoView({ behavior: 'smooth', inline: 'center', block: 'nearest' });
}

function goToChapter(chapter, index, count, tab) {
  const { epubRendition } = state;
  if (state.fileType === 'epub' && chapter.href && epubRendition) {
    Promise.resolve().then(() => epubRendition.display(chapter.href))
      .catch((failure) => console.error('showing a chapter failed:', failure));
  } else {
    window.goToPage(chapterStartPage({ chapter, index, count, textLength: state.fullText.length, totalPages: state.totalPages }));
  }
  markChapter(tab);
}

function chapterTabs(chapters) {
  const tabs = chapters.slice(0, MAX_CHAPTER_TABS).map((chapter, index) => {
    const { label, tooltip } = chapterLabels(chapter, index);
    const tab = stripTab('rs-chapter', tooltip, label, () => goToChapter(chapter, index, chapters.length, tab));
    tab.dataset.chapter = String(index);
    return tab;
  });
  return [...sectionHead('Chapters'), ...tabs];
}

function libraryTabs(records) {
  const others = records.filter((record) => record.id !== state._libId).slice(0, MAX_LIBRARY_TABS);
  if (!others.length) return [];
  const tabs = others.map((record) => {
    const name = record.title || cleanFileName(record.name);
    return stripTab('rs-library', record.title || record.name || '', cutLabel(name, LABEL_CUTS.library), () => {
      if (state.readingMode) toggleReadingMode();
      window.openFromLibrary(record.id);
    }, coverOf(record));
  });
  return [...sectionHead('Library'), ...tabs];
}

export async function buildReadingStrip() {
  const generation = ++stripGeneration;
  stripElement()?.replaceChildren();
  const parts = [];
  if (state.fileName) {
    const cover = await openBookCover();
    if (generation !== stripGeneration) return;
    const name = state.bookTitle || cleanFileName(state.fileName);
    parts.push(stripTab('rs-book active', state.bookTitle || state.fileName, cutLabel(name, LABEL_CUTS.book), () => window.goToPage(1), cover));
  }
  const chapters = state.chapterTexts ?? [];
  if (chapters.length > 1) parts.push(...chapterTabs(chapters));
  const records = await libraryRecords();
  if (generation !== stripGeneration) return;
  parts.push(...libraryTabs(records));
  stripElement()?.replaceChildren(...parts);
  updateReadingStripActive();
}

function epubLocationHref() {
  if (state.fileType !== 'epub' || !state.epubRendition) return null;
  try {
    return state.epubRendition.currentLocation()?.start?.href ?? '';
  } catch {
    return '';
  }
}

export function updateReadingStripActive() {
  const chapters = state.chapterTexts ?? [];
  if (!state.readingMode || !chapters.length) return;
  const index = activeChapterIndex({
    chapters,
    currentPage: state.currentPage,
    totalPages: state.totalPages,
    textLength: state.fullText.length,
    locationHref: epubLocationHref(),
  });
  let marked = null;
  for (const tab of document.querySelectorAll('#reading-strip .rs-chapter')) {
    const active = Number(tab.dataset.chapter) === index;
    tab.classList.toggle('active', active);
    if (active) marked = tab;
  }
  marked?.scrollIntoView({ behavior: 'smooth', inline: 'center', block: 'nearest' });
}

// The book frames forward Escape as a message (their own key presses never reach the page). Only a
// plain record from this page's origin or an opaque one is taken, and only from a book frame or the
// page itself; its fields are read once it is known to be an object.
function isBookFrameSource(source) {
  if (source === window) return true;
  for (const frame of document.querySelectorAll('#epub-container iframe')) {
    if (frame.contentWindow === source) return true;
  }
  return false;
}

function onFrameMessage(event) {
  const { origin, data } = event;
  if (origin !== window.location.origin && origin !== 'null' && origin !== '') return;
  if (!isBookFrameSource(event.source)) return;
  if (typeof data !== 'object' || data === null) return;
  if (data.type === 'keydown' && data.key === 'Escape' && state.readingMode) toggleReadingMode();
}

window.addEventListener('message', onFrameMessage);
showBarSetting();

Object.assign(window, {
  toggleReadingMode, setReadingStrip, initStripSetting, buildReadingStrip, updateReadingStripActive, clearReadingStrip,
});
