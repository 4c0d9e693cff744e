// The cached text of each library book, keyed by its library id. It lives in the page's IndexedDB,
// not in local storage: whole book texts would soon fill local storage's few MiB, which the
// annotations need.

const DATABASE = 'orvel-cached-texts';
const STORE = 'texts';
const DATABASE_VERSION = 1;

let opening = null;

// The database, opened once; a failed open is forgotten, so the next call tries again.
function database() {
  opening ??= new Promise((resolve, reject) => {
    const request = window.indexedDB.open(DATABASE, DATABASE_VERSION);
    request.onupgradeneeded = () => request.result.createObjectStore(STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  }).catch((failure) => {
    opening = null;
    throw failure;
  });
  return opening;
}

// Runs work(store) in one transaction and answers what its last request gave once the transaction
// has committed.
async function inStore(mode, work) {
  const db = await database();
  return new Promise((resolve, reject) => {
    const transaction = db.transaction(STORE, mode);
    const request = work(transaction.objectStore(STORE));
    transaction.oncomplete = () => resolve(request?.result);
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error ?? new Error('the cached-text transaction was aborted'));
  });
}

// An entry is { text, length }: the cached start of the book's text and the whole text's length (a
// search places a hit on its page by the whole length). A bare text is an entry of an older store.
function asEntry(value) {
  if (typeof value === 'string') return { text: value, length: value.length };
  if (value && typeof value.text === 'string') {
    const length = Number(value.length);
    return { text: value.text, length: Number.isFinite(length) && length >= value.text.length ? length : value.text.length };
  }
  return null;
}

export function getCachedEntry(id) {
  return inStore('readonly', (store) => store.get(id)).then(asEntry);
}

export function getCachedText(id) {
  return getCachedEntry(id).then((entry) => entry?.text ?? null);
}

export function putCachedText(id, text, wholeLength = text.length) {
  return inStore('readwrite', (store) => store.put({ text, length: wholeLength }, id)).then(() => undefined);
}

export function deleteCachedText(id) {
  return inStore('readwrite', (store) => store.delete(id)).then(() => undefined);
}

export function clearCachedTexts() {
  return inStore('readwrite', (store) => store.clear()).then(() => undefined);
}

export function listCachedTextIds() {
  return inStore('readonly', (store) => store.getAllKeys());
}

// The cached entries of the given ids that have one, read in one transaction.
export async function getCachedEntries(ids) {
  const wanted = new Set(ids);
  const entries = new Map();
  const db = await database();
  await new Promise((resolve, reject) => {
    const transaction = db.transaction(STORE, 'readonly');
    const cursor = transaction.objectStore(STORE).openCursor();
    cursor.onsuccess = () => {
      const at = cursor.result;
      if (!at) return;
      const entry = wanted.has(at.key) ? asEntry(at.value) : null;
      if (entry) entries.set(at.key, entry);
      at.continue();
    };
    transaction.oncomplete = resolve;
    transaction.onerror = () => reject(transaction.error);
  });
  return entries;
}

// The cached texts alone, as the backup carries them.
export async function getCachedTexts(ids) {
  const texts = new Map();
  for (const [id, entry] of await getCachedEntries(ids)) texts.set(id, entry.text);
  return texts;
}

Object.assign(window, {
  getCachedEntry, getCachedText, putCachedText, deleteCachedText, clearCachedTexts, listCachedTextIds, getCachedEntries, getCachedTexts,
});
