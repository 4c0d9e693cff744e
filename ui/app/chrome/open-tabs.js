// The strip of open-book tabs: the books opened in this run and the library books of earlier runs.
// A switch replaces the open book: a library book reopens through the library at its stored page,
// another from the file kept in memory for this run.

import { bookId } from '../../lib/library/book-identity.js';
import { cleanFileName } from '../../lib/library/file-names.js';
import { readStoredJson } from '../../lib/chrome/stored-json.js';
import { keepLibraryTabs, readTabList, rekeyTab, reopenOrder, tabKey, upsertTab } from '../../lib/chrome/open-tabs.js';
import { tryFeature } from './features.js';
import { notify } from './notifications.js';
import { state } from './state-record.js';

const TABS_KEY = 'orvel_open_tabs';
const COULD_NOT_REOPEN = 'Could not reopen this tab \u2014 please open the book again';

let _openTabs = [];
let _activeTabId = null;
// The file whose load registered the active tab: a library id found later re-keys that tab only.
let activeTabFile = null;

const fileCache = () => window._sessionFileCache;

export function currentBookKey() {
  return tabKey({
    libId: state._libId,
    fileName: state.fileName,
    size: state.currentFile?.size ?? state.currentAB?.byteLength ?? 0,
  }, bookId);
}

export function persistTabs() {
  try {
    window.localStorage.setItem(TABS_KEY, JSON.stringify(_openTabs));
  } catch {
    // The strip goes on working for this run.
  }
}

function tabElement({ id, title, fileType }) {
  const element = document.createElement('div');
  element.className = id === _activeTabId ? 'qv-tab active' : 'qv-tab';
  element.title = title;
  const type = document.createElement('span');
  type.className = 'qv-tab-type';
  type.textContent = String(fileType ?? '').toUpperCase();
  const name = document.createElement('span');
  name.className = 'qv-tab-name';
  name.textContent = title;
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'qv-tab-close';
  close.title = 'Close tab';
  close.textContent = '\u00d7';
  close.addEventListener('click', (event) => {
    event.stopPropagation();
    closeTab(id);
  });
  element.addEventListener('click', () => switchToTab(id));
  element.append(type, name, close);
  return element;
}

export function renderTabStrip() {
  const strip = document.getElementById('tab-strip');
  if (!strip) return;
  if (_openTabs.length < 2) {
    strip.replaceChildren();
    strip.style.display = 'none';
    return;
  }
  strip.style.display = 'flex';
  strip.replaceChildren(..._openTabs.map(tabElement));
}

function changeTabs(tabs) {
  _openTabs = tabs;
  persistTabs();
  renderTabStrip();
}

export function registerOpenTab() {
  const id = currentBookKey();
  if (!id || !state.fileName) return;
  _activeTabId = id;
  activeTabFile = state.currentFile;
  if (state.currentFile) fileCache()?.set(id, { file: state.currentFile });
  changeTabs(upsertTab(_openTabs, { id, title: state.bookTitle || cleanFileName(state.fileName), fileType: state.fileType }));
}

// The open book was found in the library, or saved to it, after its tab was registered under its
// file's key: the tab (and this run's copy of the file) goes over to the library id, so that a
// library book keeps one tab, also after a restart.
export function rekeyOpenTab() {
  const libId = state._libId;
  if (!libId || !_activeTabId || _activeTabId === libId || state.currentFile !== activeTabFile) return;
  const cache = fileCache();
  const entry = cache?.get(_activeTabId);
  if (entry) {
    cache.set(libId, entry);
    cache.delete(_activeTabId);
  }
  const from = _activeTabId;
  _activeTabId = libId;
  changeTabs(rekeyTab(_openTabs, from, libId));
}

export async function loadTabsFromStorage() {
  const tabs = readTabList(readStoredJson((key) => window.localStorage.getItem(key), TABS_KEY, Array.isArray, []));
  _activeTabId = null;
  try {
    const records = await window.libGetAll();
    _openTabs = keepLibraryTabs(tabs, records.map((record) => record.id));
    if (_openTabs.length !== tabs.length) persistTabs();
  } catch {
    _openTabs = tabs;
  }
  renderTabStrip();
}

async function libraryHas(id) {
  try {
    return Boolean(await window.libGet(id));
  } catch {
    return false;
  }
}

// Opens the tab's book; answers false when it is neither in the library nor in this run's files.
async function reopen(id) {
  if (await libraryHas(id)) {
    await window.openFromLibrary(id);
    return true;
  }
  const cached = fileCache()?.get(id);
  if (!cached?.file) return false;
  state._pendingLibraryId = id;
  window.loadFile(cached.file);
  return true;
}

function dropTab(id) {
  changeTabs(_openTabs.filter((tab) => tab.id !== id));
}

export async function switchToTab(id) {
  if (id === _activeTabId && state.fileName) return;
  if (await reopen(id)) return;
  notify(COULD_NOT_REOPEN);
  await closeTab(id);
}

export function clearReaderToEmpty() {
  window.emptyReader();
}

// Closing the open book's tab first clears the reader, so no book stays open without a tab; then the
// neighbours are tried in turn (right first), each that cannot reopen dropped with the toast. A file
// pick that is then cancelled leaves the drop zone.
export async function closeTab(id) {
  const index = _openTabs.findIndex((tab) => tab.id === id);
  if (index === -1) return;
  const wasActive = id === _activeTabId;
  changeTabs(_openTabs.filter((tab) => tab.id !== id));
  if (!wasActive) return;
  _activeTabId = null;
  activeTabFile = null;
  clearReaderToEmpty();
  for (const next of reopenOrder(_openTabs, index)) {
    if (await reopen(next)) return;
    notify(COULD_NOT_REOPEN);
    dropTab(next);
  }
}

Object.assign(window, {
  registerOpenTab, rekeyOpenTab, loadTabsFromStorage, switchToTab, closeTab, clearReaderToEmpty,
  renderTabStrip, persistTabs, currentBookKey,
});
