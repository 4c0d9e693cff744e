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

export function getCachedText(id) {
  return inStore('readonly', (store) => store.get(id)).then((text) => (typeof text === 'string' ? text : null));
}

export function putCachedText(id, text) {
  return inStore('readwrite', (store) => store.put(text, id)).then(() => undefined);
}

export function listCachedTextIds() {
  return inStore('readonly', (store) => store.getAllKeys());
}

// The cached texts of the given ids that have one, read in one transaction.
export async function getCachedTexts(ids) {
  const wanted = new Set(ids);
  const texts = new Map();
  const db = await database();
  await new Promise((resolve, reject) => {
    const transaction = db.transaction(STORE, 'readonly');
    const cursor = transaction.objectStore(STORE).openCursor();
    cursor.onsuccess = () => {
      const at = cursor.result;
      if (!at) return;
      if (wanted.has(at.key) && typeof at.value === 'string') texts.set(at.key, at.value);
      at.continue();
    };
    transaction.oncomplete = resolve;
    transaction.onerror = () => reject(transaction.error);
  });
  return texts;
}

Object.assign(window, { getCachedText, putCachedText, listCachedTextIds, getCachedTexts });
