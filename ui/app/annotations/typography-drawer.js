// The typography drawer and its setters: font family, size, line height, column width and colour
// theme, stored in the settings and applied at once to EPUB chapters and text pages. Every value is
// checked against the program's own tables first, wherever it comes from.

import { numberSettingChange } from '../../lib/annotations/typography-values.js';
import { NUMBER_SETTINGS, SETTING_KEYS, cleanFontFamily, cleanTheme, themeAttribute } from '../../lib/chrome/typography.js';
import { isTextPageType } from '../../lib/library/book-types.js';
import { tryFeature } from '../chrome/features.js';
import { notify } from '../chrome/notifications.js';
import { saveStored } from '../chrome/saving.js';
import { state } from '../chrome/state-record.js';

const PDF_FONT_TEXT = 'Font family applies to EPUB / DOCX / TXT only \u2014 PDF text is part of the page image';
const EPUB_REDISPLAY_DELAY_MS = 50;
const TEXT_PAGE_REDRAW_DELAY_MS = 30;
const CHART_REDRAW_DELAY_MS = 50;
const DRAWER_GAP_PX = 6;

// The slider and label of each number setting.
const SLIDERS = Object.freeze({
  fontSize: { slider: 'fs-slider', label: 'fs-val' },
  lineHeight: { slider: 'lh-slider', label: 'lh-val' },
  maxWidth: { slider: 'mw-slider', label: 'mw-val' },
});

const byId = (id) => document.getElementById(id);

// The value applies until the program ends whether or not it is stored.
function store(key, value) {
  saveStored('settings', key, value);
}

function isTextBook() {
  return isTextPageType(state.fileType) && state.txtPages?.length > 0;
}

function openRendition() {
  return state.fileType === 'epub' ? state.epubRendition : null;
}

// HTML and Markdown pages keep what they were opened with; PDF and CBZ pages are images.
function redraw() {
  const rendition = openRendition();
  if (rendition) tryFeature('applyEpubStyles', rendition);
  if (isTextBook()) tryFeature('renderTxtPage', state.currentPage);
}

function markActive(selector, option) {
  for (const element of document.querySelectorAll(selector)) element.classList.remove('active');
  if (option instanceof Element) option.classList.add('active');
}

export function toggleTypeDrawer() {
  const drawer = byId('type-drawer');
  if (!drawer) return;
  const opening = !drawer.classList.contains('open');
  if (opening) {
    const button = byId('type-drawer-btn')?.getBoundingClientRect();
    if (button) {
      drawer.style.top = `${Math.round(button.bottom + DRAWER_GAP_PX)}px`;
      drawer.style.left = `${Math.round(button.left)}px`;
    }
  }
  drawer.classList.toggle('open', opening);
}

export function setFont(family, option) {
  if (state.fileType === 'pdf') {
    notify(PDF_FONT_TEXT);
    return;
  }
  state.fontFamily = cleanFontFamily(family);
  store(SETTING_KEYS.fontFamily, state.fontFamily);
  markActive('.font-opt', option);
  redraw();
}

function showNumber(name, change) {
  const { slider, label } = SLIDERS[name];
  const shown = byId(label);
  if (shown) shown.textContent = change.label;
  const input = byId(slider);
  if (input && Number(input.value) !== change.value) input.value = String(change.value);
}

function setNumber(name, value) {
  const change = numberSettingChange(name, value);
  if (!change) return;
  state[name] = change.value;
  store(NUMBER_SETTINGS[name].key, change.stored);
  showNumber(name, change);
  redraw();
}

export function setFontSize(value) {
  setNumber('fontSize', value);
}

export function setLineHeight(value) {
  setNumber('lineHeight', value);
}

export function setMaxWidth(value) {
  setNumber('maxWidth', value);
}

export function setTheme(theme, option) {
  state.theme = cleanTheme(theme);
  store(SETTING_KEYS.theme, state.theme);
  document.documentElement.setAttribute('data-theme', themeAttribute(state.theme));
  markActive('.theme-opt', option);

  const rendition = openRendition();
  if (rendition) {
    tryFeature('applyEpubStyles', rendition);
    // The section on screen is drawn again in the new colours.
    let start = null;
    try {
      start = rendition.currentLocation?.()?.start?.cfi ?? null;
    } catch {
      start = null;
    }
    if (start) {
      setTimeout(() => {
        if (state.epubRendition === rendition) rendition.display(start)?.catch?.(() => {});
      }, EPUB_REDISPLAY_DELAY_MS);
    }
  }
  // A text page takes its colours when it is drawn.
  if (isTextBook()) setTimeout(() => tryFeature('renderTxtPage', state.currentPage), TEXT_PAGE_REDRAW_DELAY_MS);
  if (state.nlp) setTimeout(() => tryFeature('renderChapterChart'), CHART_REDRAW_DELAY_MS);
}

// The drawer shows the values in force (the stored ones, at start).
export function initTypeDrawer() {
  for (const name of Object.keys(SLIDERS)) {
    const change = numberSettingChange(name, state[name]);
    if (change) showNumber(name, change);
  }
  markActive('.font-opt', document.querySelector(`.font-opt[data-family="${CSS.escape(state.fontFamily)}"]`));
  markActive('.theme-opt', document.querySelector(`.theme-opt[data-theme-name="${CSS.escape(state.theme)}"]`));
}

// A click outside the drawer and outside every toolbar button closes it.
function closeOnClickOutside(event) {
  const drawer = byId('type-drawer');
  if (!drawer?.classList.contains('open')) return;
  const target = event.target instanceof Element ? event.target : null;
  if (target && (drawer.contains(target) || target.closest('.tbtn'))) return;
  drawer.classList.remove('open');
}

document.addEventListener('click', closeOnClickOutside);

Object.assign(window, { toggleTypeDrawer, setFont, setFontSize, setLineHeight, setMaxWidth, setTheme, initTypeDrawer });
