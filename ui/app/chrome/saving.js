// Writes of what the reader makes into local storage, which the bridge mirrors into the store file.
// A write that fails (a full storage, a value that cannot be written out, a store file that cannot
// be written) leaves the value in memory and in the views; the reader is told once for each kind
// until its writes succeed again, and the next change writes it again whole.
//
// Local storage reaches the disk on WebKit's own time and never says whether it did; the store file
// is written and synced before it answers. So a write counts as saved only once the store file
// holds it.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { createSaveReporter, saveKindOfKey } from '../../lib/chrome/save-failures.js';
import { notify } from './notifications.js';

const reporter = createSaveReporter(notify, sanitizeErrMsg);

// Called by the bridge for every write it has settled in the store file (failure null: saved).
function settingsStoreSettled(keys, failure) {
  for (const key of keys) {
    const kind = saveKindOfKey(key);
    if (failure === null) reporter.succeeded(kind, `store:${key}`);
    else reporter.failed(kind, failure, `store:${key}`);
  }
}

// What became of the last write in the store file: null once it is there, else the failure. Without
// the bridge (a page outside the host) local storage is the only copy there is.
async function storeOutcome() {
  const stored = window.OrvelNative?.settingsStored;
  return typeof stored === 'function' ? stored() : null;
}

// kind: 'highlights', 'bookmarks', 'tags' or 'settings'. value: a text, or anything else to be
// written as JSON (which is where a value nested too deep fails). Answers, once the write has
// settled, null when it reached the disk, else the text that tells it did not.
export async function saveStored(kind, key, value) {
  try {
    window.localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
  } catch (failure) {
    console.error(`could not store ${key}:`, failure);
    return reporter.failed(kind, failure, `local:${key}`);
  }
  reporter.succeeded(kind, `local:${key}`);
  const failure = await storeOutcome();
  // The bridge has told the reporter already; the text is the answer to this write.
  return failure === null ? null : reporter.failed(kind, failure, `store:${key}`);
}

// Confirms what the reader made once its lists (the answer of `persist`) have reached the disk;
// otherwise says which did not. kinds: the lists the change went into.
export function confirmOnceSaved(saving, text, kinds) {
  return saving.then((outcome) => notify(kinds.map((kind) => outcome[kind]).find((failure) => failure) ?? text));
}

Object.assign(window, { settingsStoreSettled });
