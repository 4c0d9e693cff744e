// The backup document of the whole library: built from what was last persisted (and what a failed
// write left only in memory), and merged into the local data. The cloud sync calls both by their
// window names.

import { readStoredArray, readStoredObject } from '../../lib/chrome/stored-json.js';
import { themeAttribute } from '../../lib/chrome/typography.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { ORVEL_FORMAT_VERSION, assembleOrvelBackup } from '../../lib/exchange/orvel-document.js';
import { TAGS_KEY, currentAnnotations, mergeOrvelBackup } from '../../lib/exchange/orvel-merge.js';
import { hasFeature, tryFeature } from '../chrome/features.js';
import { persist, state } from '../chrome/state-record.js';
import { HL_LABELS_KEY, getHlLabels, saveHlLabels } from '../annotations/hl-labels.js';
import { getCachedText, getCachedTexts, putCachedText } from '../library/cached-texts.js';
import { getFolderList, saveFolderList } from '../library/folder-list.js';
import { libGet, libGetAll, libReplace, libUpdate } from '../library/library-storage.js';
import { deletionsHere } from '../chrome/deleted-here.js';
import { getSubjectList, saveSubjectList } from '../library/subject-list.js';
import { yieldToPageAndTimers } from '../chrome/yield-to-page.js';

const getItem = (key) => window.localStorage.getItem(key);
const setItem = (key, value) => window.localStorage.setItem(key, value);

async function readOrEmpty(read, empty, what) {
  try {
    return await read();
  } catch (failure) {
    console.error(`the backup holds no ${what}: reading them failed:`, failure);
    return empty;
  }
}

export async function buildOrvelBackup() {
  const records = await readOrEmpty(libGetAll, [], 'books');
  const texts = await readOrEmpty(() => getCachedTexts(records.map((record) => record.id)), new Map(), 'cached texts');
  return assembleOrvelBackup({
    records,
    highlights: currentAnnotations(getItem, 'orvel_highlights', state.highlights),
    bookmarks: currentAnnotations(getItem, 'orvel_bookmarks', state.bookmarks),
    hlLabels: readStoredObject(getItem, HL_LABELS_KEY),
    allTags: readStoredArray(getItem, TAGS_KEY),
    readingList: window.getReadingList(),
    getItem,
    folders: getFolderList(),
    subjects: getSubjectList(),
    texts,
    now: new Date(),
  });
}

function applyTheme(theme) {
  if (hasFeature('setTheme')) return tryFeature('setTheme', theme);
  state.theme = theme;
  document.documentElement.setAttribute('data-theme', themeAttribute(theme));
  return undefined;
}

// The stored values are right at once; each owner that is installed shows them.
const SETTING_OWNERS = {
  coverMode: () => tryFeature('initCoverMode'),
  readingStrip: () => tryFeature('initStripSetting'),
  theme: applyTheme,
  hlStyle: (style) => tryFeature('setHlStyle', style),
};

// null once everything written so far is in the store file (or there is none: a page outside the
// host), else the failure's text.
async function settingsStored() {
  const failure = await window.OrvelNative?.settingsStored?.();
  return failure === null || failure === undefined ? null : sanitizeErrMsg(failure);
}

const MERGE_IO = {
  pause: yieldToPageAndTimers,
  stored: settingsStored,
  records: { get: libGet, replace: libReplace, update: libUpdate },
  getItem,
  setItem,
  state,
  persist,
  labels: { get: getHlLabels, save: saveHlLabels, stored: () => readStoredObject(getItem, HL_LABELS_KEY) },
  readingList: { get: () => window.getReadingList(), save: (...a) => window.saveReadingList(...a), keyOf: (...a) => window._readlistKey(...a) },
  subjects: { get: getSubjectList, save: saveSubjectList },
  folders: { get: getFolderList, save: saveFolderList },
  texts: { put: putCachedText, has: async (id) => (await getCachedText(id)) !== null },
  apply: {
    labels: () => tryFeature('initHlLabels'),
    setting: (name, value) => SETTING_OWNERS[name]?.(value),
    storageControls: () => tryFeature('updateStorageUI'),
    readingList: () => tryFeature('updateReadlistCount'),
    views: () => {
      tryFeature('updateLibraryCount');
      tryFeature('renderNotesPanel');
      tryFeature('renderLibrary');
    },
  },
};

// `options.mode` 'sync' keeps this machine's changes; an import lets the document win.
export function applyOrvelData(data, options) {
  return mergeOrvelBackup(data, { ...MERGE_IO, deleted: deletionsHere() }, options);
}

Object.assign(window, { ORVEL_FORMAT_VERSION, buildOrvelBackup, applyOrvelData });
