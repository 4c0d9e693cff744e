// A stand-in for what the backup reads and writes: local storage, the record store, the cached-text
// store and the state record, with the list owners written over them as the page's own are.

import { DEFAULT_HL_LABELS } from '../../lib/annotations/highlight-records.js';
import { STORAGE_FULL_REASON, couldNotSaveText } from '../../lib/chrome/save-failures.js';
import { isDeleted, readDeletions, withDeleted } from '../../lib/chrome/deletion-list.js';
import { readStoredArray, readStoredObject } from '../../lib/chrome/stored-json.js';
import { readlistKey } from '../../lib/discovery/reading-list-key.js';
import { FOLDERS_KEY, MAX_SUBJECTS, SUBJECTS_KEY, firstDistinct } from '../../lib/library/name-lists.js';

// deleted: kind → keys deleted on this machine.
export function createWorld({ items = {}, records = [], state = {}, failingRecords = [], failingTexts = [], quota = Infinity, storeFailure = null, deleted = {} } = {}) {
  // storeFailure: the failure of every write into the store file (local storage takes them).
  let deletions = readDeletions('');
  for (const [kind, keys] of Object.entries(deleted)) deletions = withDeleted(deletions, kind, keys, 1);
  const storage = new Map(Object.entries(items));
  const store = new Map(records.map((record) => [record.id, structuredClone(record)]));
  const texts = new Map();
  const applied = [];
  const getItem = (key) => (storage.has(key) ? storage.get(key) : null);
  const setItem = (key, value) => {
    if (String(value).length > quota) throw Object.assign(new Error('quota'), { name: 'QuotaExceededError' });
    storage.set(key, String(value));
  };
  const refuse = (id) => {
    if (failingRecords.includes(id)) throw new Error(`cannot write ${id}`);
  };
  const world = {
    storage,
    store,
    texts,
    applied,
    state: { highlights: [], bookmarks: [], fontSize: 17, lineHeight: 1.7, maxWidth: 680, fontFamily: 'Lora', ...state },
    persisted: 0,
  };
  world.io = {
    records: {
      get: async (id) => store.get(id) ?? null,
      async replace(id, build) {
        refuse(id);
        const record = await build(store.get(id) ?? null);
        store.set(id, structuredClone(record));
        return record;
      },
      async update(id, change) {
        refuse(id);
        const current = store.get(id);
        if (!current) return null;
        const fields = await change(current);
        if (fields) store.set(id, { ...current, ...fields });
        return store.get(id);
      },
    },
    deleted: { has: (kind, key) => isDeleted(deletions, kind, key) },
    getItem,
    setItem,
    state: world.state,
    // Answers, as the page's persist does, per list null once stored, else the failure's text; the
    // list stays in memory either way.
    async persist() {
      world.persisted += 1;
      const outcome = {};
      for (const list of ['highlights', 'bookmarks']) {
        try {
          setItem(`orvel_${list}`, JSON.stringify(world.state[list]));
          outcome[list] = storeFailure && couldNotSaveText(list, storeFailure);
        } catch {
          outcome[list] = couldNotSaveText(list, STORAGE_FULL_REASON);
        }
      }
      return outcome;
    },
    stored: async () => storeFailure,
    labels: {
      get: () => ({ ...DEFAULT_HL_LABELS, ...readStoredObject(getItem, 'orvel_hl_labels') }),
      save: (labels) => setItem('orvel_hl_labels', JSON.stringify(labels)),
      stored: () => readStoredObject(getItem, 'orvel_hl_labels'),
    },
    readingList: {
      get: () => readStoredArray(getItem, 'orvel_reading_list'),
      save: (list) => setItem('orvel_reading_list', JSON.stringify(list)),
      keyOf: readlistKey,
    },
    subjects: {
      get: () => readStoredArray(getItem, SUBJECTS_KEY),
      save: (list) => setItem(SUBJECTS_KEY, JSON.stringify(firstDistinct(list, MAX_SUBJECTS))),
    },
    folders: {
      get: () => readStoredArray(getItem, FOLDERS_KEY),
      save: (list) => setItem(FOLDERS_KEY, JSON.stringify(list)),
    },
    texts: {
      async put(id, text) {
        if (failingTexts.includes(id)) throw new Error('storage full');
        texts.set(id, text);
      },
      has: async (id) => texts.has(id),
    },
    apply: {
      labels: () => applied.push('labels'),
      setting: (name, value) => applied.push(`${name}=${value}`),
      storageControls: () => applied.push('storageControls'),
      readingList: () => applied.push('readingList'),
      views: () => applied.push('views'),
    },
  };
  world.json = (key) => JSON.parse(getItem(key));
  return world;
}

// A library record as the library store holds it.
export function libraryRecord(id, fields = {}) {
  return {
    id, name: `${id}.pdf`, title: `Title of ${id}`, author: null, fileType: 'pdf', size: 100, addedAt: 1, lastOpened: 2,
    lastPage: 1, totalPages: 10, wordCount: 0, cover: null, folder: null, subjects: [], contentHash: null,
    needsReopen: false, _diskStored: false, _fromOrvl: false, _orvlSource: null, gutId: null, readStatus: null, customCover: null,
    ...fields,
  };
}
