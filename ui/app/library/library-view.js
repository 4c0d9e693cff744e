// The library modal's "Library" tab: every library record as a grid card or a list row, sorted and,
// by default, in sections by user folder or theme group. Each render reads the records again and
// replaces the content area in one step; a render overtaken by a later one (its read ended after the
// later one's) leaves the view to it.
//
// Record values enter the markup only through escHtml (figures through String), covers only as an
// image's source property, and every control is bound to its record's id in script.

import {
  bookCount, chooseCover, escHtml, filterBooks, groupBooks, libraryCountTitle,
  progressPercent, sizeText, sortBooks, storageBadge, timeAgo as timeAgoText,
} from '../../lib/library/library-view.js';
import { folderClass } from '../../lib/library/theme-groups.js';
import { callFeature, tryFeature } from '../chrome/features.js';
import { assignBookTheme } from './theme-groups.js';
import { getFolderList } from './folder-list.js';
import { _sessionFileCache, libGetAll } from './library-storage.js';

const ADD_FILE_DELAY_MS = 80;
const SHELF_ICON = '<svg class="icon" aria-hidden="true"><use href="#ico-shelf"/></svg>';
const FOLDER_ICON = '<svg class="icon lib-folder-icon" aria-hidden="true"><use href="#ico-open"/></svg>';
const CHEVRON_ICON = '<svg class="icon lib-section-chevron" viewBox="0 0 16 16" aria-hidden="true"><path d="m4 6 4 4 4-4"/></svg>';
const EMPTY_FOLDER_HINT = 'Empty \u2014 drag a book here, or right-click a book \u2192 Move to folder.';

let _libView = 'grid';
let _libGrouped = true;
let renderGeneration = 0;

const byId = (id) => document.getElementById(id);

export function timeAgo(time) {
  return timeAgoText(time);
}

// The generated covers of mode "art", or the books' own in mode "real".
function coverMode() {
  return window._coverMode === 'real' ? 'real' : 'art';
}

function coverOf(record, mode) {
  try {
    return chooseCover(record, mode, (book) => callFeature('generateColorCover', book));
  } catch (failure) {
    console.warn('drawing a cover failed:', failure);
    return null;
  }
}

function element(tag, className, markup = '') {
  const node = document.createElement(tag);
  node.className = className;
  node.innerHTML = markup;
  return node;
}

// The cover image, or the placeholder with the given class; the address is set as a property.
function coverNode(address, placeholderClass) {
  if (!address) return element('div', placeholderClass, SHELF_ICON);
  const image = document.createElement('img');
  image.loading = 'lazy';
  image.alt = '';
  image.src = address;
  return image;
}

// A control inside a card or row does its own action only.
function onOwnClick(node, action) {
  node?.addEventListener('click', (event) => {
    event.stopPropagation();
    action();
  });
}

function storageButton(record, mode, label, active) {
  const button = element('button', `lib-store-btn lib-store-${mode}${active ? ' active' : ''}`);
  button.type = 'button';
  button.textContent = label;
  button.title = mode === 'local' ? 'Keep the file in the library' : 'Keep only its location';
  onOwnClick(button, () => tryFeature('libChangeStorage', record.id, mode, button));
  return button;
}

// The status pill and subject chips under the title; the storage pair (and a card's cover button)
// beside them.
function addBookControls(node, tagsArea, record) {
  const pill = callFeature('buildStatusPill', record);
  if (pill) tagsArea.append(pill);
  const chips = callFeature('buildSubjectChips', record);
  if (chips) tagsArea.append(chips);
  const controls = element('div', 'lib-book-controls');
  const stored = !record.needsReopen && record._diskStored === true;
  controls.append(storageButton(record, 'local', 'File', stored), storageButton(record, 'locate', 'Location', !stored));
  if (node.classList.contains('lib-card')) {
    const cover = element('button', 'lib-cover-btn', '\ud83d\uddbc');
    cover.type = 'button';
    cover.title = record.customCover ? 'Remove custom cover' : 'Set a custom cover';
    onOwnClick(cover, () => tryFeature('libEditCustomCover', record.id));
    controls.append(cover);
  }
  tagsArea.after(controls);
}

const titleOf = (record) => record.title || record.name || '';
const typeOf = (record) => record.fileType || 'pdf';

export function buildGridCard(record, mode = coverMode()) {
  const pct = progressPercent(record);
  const type = typeOf(record);
  const title = titleOf(record);
  const storage = storageBadge(record, _sessionFileCache.has(record.id));
  const shared = record._fromOrvl
    ? `<span class="lib-card-shared" title="${escHtml(`Received via .orvl bundle from ${record._orvlSource || 'shared'}`)}">SHARED</span>`
    : '';
  const card = element('div', 'lib-card', `
    <div class="lib-card-cover">
      <span class="lib-card-badge lib-badge-${escHtml(type)}">${escHtml(type.toUpperCase())}</span>
      <span class="lib-card-storage lib-storage-${storage.kind}">${escHtml(storage.text)}</span>
      ${shared}
      <button class="lib-card-del" type="button" title="Remove">\u2715</button>
    </div>
    <div class="lib-card-info">
      <div class="lib-card-title" title="${escHtml(title)}">${escHtml(title)}</div>
      <div class="lib-card-tags"></div>
      <div class="lib-card-time">${escHtml(timeAgo(record.lastOpened))}</div>
      <div class="lib-card-progress"><div class="lib-card-progress-fill"></div></div>
      <div class="lib-card-pct">${pct > 0 ? `${String(pct)}% read` : 'not started'}</div>
    </div>`);
  card.querySelector('.lib-card-cover').prepend(coverNode(coverOf(record, mode), 'lib-card-cover-placeholder'));
  card.querySelector('.lib-card-progress-fill').style.width = `${String(pct)}%`;
  addBookControls(card, card.querySelector('.lib-card-tags'), record);
  card.title = record.needsReopen ? 'Click to open \u2014 you\u2019ll be asked to select the file' : title;
  card.addEventListener('click', () => window.openFromLibrary(record.id));
  onOwnClick(card.querySelector('.lib-card-del'), () => window.deleteFromLibrary(record.id));

  card.draggable = true;
  card.addEventListener('dragstart', (event) => {
    event.dataTransfer?.setData('bookId', record.id);
    card.classList.add('dragging');
  });
  card.addEventListener('dragend', () => card.classList.remove('dragging'));
  card.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    tryFeature('showMoveToFolderMenu', record.id, event.clientX, event.clientY);
  });
  return card;
}

export function buildListItem(record, mode = coverMode()) {
  const pct = progressPercent(record);
  const type = typeOf(record);
  const title = titleOf(record);
  const words = Number(record.wordCount) || 0;
  const meta = [timeAgo(record.lastOpened), sizeText(record.size)];
  if (words !== 0) meta.push(`${words.toLocaleString()} words`);
  const row = element('div', 'lib-list-item', `
    <div class="lib-list-info">
      <div class="lib-list-title" title="${escHtml(title)}">${escHtml(title)}</div>
      <div class="lib-list-meta">${escHtml(meta.join(' \u00b7 '))}</div>
    </div>
    <span class="lib-list-badge lib-badge-${escHtml(type)}">${escHtml(type.toUpperCase())}</span>
    <div class="lib-list-progress">
      <span class="lib-list-pct">${pct > 0 ? `${String(pct)}%` : '\u2014'}</span>
      <div class="lib-list-bar"><div class="lib-list-bar-fill"></div></div>
    </div>
    <button class="lib-list-del" type="button" title="Remove">\u2715</button>`);
  const cover = element('div', 'lib-list-cover');
  cover.append(coverNode(coverOf(record, mode), 'lib-list-cover-ph'));
  row.prepend(cover);
  row.querySelector('.lib-list-bar-fill').style.width = `${String(pct)}%`;
  addBookControls(row, row.querySelector('.lib-list-info'), record);
  row.addEventListener('click', () => window.openFromLibrary(record.id));
  onOwnClick(row.querySelector('.lib-list-del'), () => window.deleteFromLibrary(record.id));
  return row;
}

function bookContainer(books, mode) {
  const container = element('div', _libView === 'list' ? 'lib-list' : 'lib-grid');
  container.append(...books.map((book) => (_libView === 'list' ? buildListItem(book, mode) : buildGridCard(book, mode))));
  return container;
}

// Every section takes a dropped grid card: the book is filed under a user folder of that name. The
// drop is the section's own and never reaches the window's file drop.
function makeDropTarget(section, name) {
  const leave = () => section.classList.remove('folder-drag-target');
  section.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.stopPropagation();
    section.classList.add('folder-drag-target');
  });
  section.addEventListener('dragleave', (event) => {
    if (!section.contains(event.relatedTarget)) leave();
  });
  section.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    leave();
    const id = event.dataTransfer?.getData('bookId');
    if (id) tryFeature('libMoveBookToFolder', id, name);
  });
}

// A user folder's header renames the folder in place (its button, or a double click on the name)
// and deletes it; neither collapses the section.
function addFolderControls(section, name) {
  const actions = section.querySelector('.lib-section-header-actions');
  const rename = element('button', 'lib-folder-action-btn lib-folder-rename-btn', '\u270e');
  rename.type = 'button';
  rename.title = 'Rename folder (or double-click name)';
  const remove = element('button', 'lib-folder-action-btn lib-folder-delete-btn', '\u2715');
  remove.type = 'button';
  remove.title = 'Delete folder (books stay)';
  actions.prepend(rename, remove);
  const nameNode = section.querySelector('.lib-section-name');
  nameNode.setAttribute('data-renameable', '');
  nameNode.title = 'Double-click to rename';
  nameNode.after(element('span', 'lib-folder-rename-hint', 'double-click to rename'));
  const startRename = () => tryFeature('libInlineRenameFolder', nameNode, name);
  onOwnClick(rename, startRename);
  onOwnClick(remove, () => tryFeature('libDeleteFolder', name));
  nameNode.addEventListener('click', (event) => event.stopPropagation());
  nameNode.addEventListener('dblclick', (event) => {
    event.stopPropagation();
    startRename();
  });
}

export function buildSection(name, books, isFolder, mode = coverMode()) {
  const section = element('div', `lib-section fadein${isFolder ? ' lib-section-user-folder' : ''}`, `
    <div class="lib-section-header ${folderClass(name)}">
      ${FOLDER_ICON}
      <span class="lib-section-name">${escHtml(name)}</span>
      <span class="lib-section-count">${String(books.length)}</span>
      <span class="lib-section-header-actions">${CHEVRON_ICON}</span>
    </div>`);
  section.querySelector('.lib-section-header').addEventListener('click', () => section.classList.toggle('collapsed'));
  if (isFolder) addFolderControls(section, name);
  section.append(books.length ? bookContainer(books, mode) : element('div', 'lib-folder-empty-hint', escHtml(EMPTY_FOLDER_HINT)));
  makeDropTarget(section, name);
  return section;
}

async function readRecords() {
  try {
    return await libGetAll();
  } catch (failure) {
    console.warn('reading the library failed; showing it empty:', failure);
    return [];
  }
}

function showEmptyState(empty) {
  byId('lib-empty').style.display = empty ? 'flex' : 'none';
  byId('lib-content').style.display = empty ? 'none' : '';
}

export async function renderLibrary() {
  tryFeature('renderLibStatusFilter');
  const generation = ++renderGeneration;
  const records = await readRecords();
  if (generation !== renderGeneration) return;

  const filtered = filterBooks(records, { status: window._readStatusFilter ?? null, subject: window._activeSubjectFilter ?? null });
  const books = sortBooks(filtered, byId('lib-sort')?.value || 'recent');
  const folders = getFolderList();
  const mode = coverMode();
  const content = byId('lib-content');
  byId('lib-count').textContent = books.length ? bookCount(books.length) : '';
  content.replaceChildren();

  const groups = groupBooks(books, { folders, themeOf: assignBookTheme, grouped: _libGrouped });
  if (groups) {
    showEmptyState(false);
    content.append(...groups.map((group) => buildSection(group.name, group.books, group.isFolder, mode)));
  } else {
    showEmptyState(books.length === 0);
    if (books.length) content.append(bookContainer(books, mode));
  }
}

function renderQuietly() {
  renderLibrary().catch((failure) => console.error('rendering the library failed:', failure));
}

export function toggleLibrary() {
  if (byId('library-modal').classList.toggle('open')) renderQuietly();
}

export function closeLibrary() {
  byId('library-modal')?.classList.remove('open');
}

export function libAddFile() {
  toggleLibrary();
  setTimeout(() => byId('file-input')?.click(), ADD_FILE_DELAY_MS);
}

function markActive(activeId, inactiveId) {
  byId(activeId)?.classList.add('active');
  byId(inactiveId)?.classList.remove('active');
}

export function setLibView(view) {
  _libView = view === 'list' ? 'list' : 'grid';
  if (_libView === 'list') markActive('lib-btn-list', 'lib-btn-grid');
  else markActive('lib-btn-grid', 'lib-btn-list');
  renderQuietly();
}

export function setLibGrouped(grouped) {
  _libGrouped = grouped === true;
  if (_libGrouped) markActive('lib-btn-grouped', 'lib-btn-ungrouped');
  else markActive('lib-btn-ungrouped', 'lib-btn-grouped');
  renderQuietly();
}

export async function updateLibraryCount() {
  try {
    const count = (await libGetAll()).length;
    const button = byId('library-btn');
    if (button) button.title = libraryCountTitle(count);
  } catch {
    // The title keeps its last count.
  }
}

Object.assign(window, {
  toggleLibrary, closeLibrary, libAddFile, setLibView, setLibGrouped, renderLibrary, buildSection,
  buildGridCard, buildListItem, updateLibraryCount, timeAgo, escHtml,
});
