// Writes of what the reader makes into local storage. A write that fails (a full storage, a value
// that cannot be written out) leaves the value in memory and in the views; the reader is told once
// for each kind until a write of that kind succeeds again, and the next change writes it again whole.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { createSaveReporter } from '../../lib/chrome/save-failures.js';
import { notify } from './notifications.js';

const reporter = createSaveReporter(notify, sanitizeErrMsg);

// kind: 'highlights', 'bookmarks', 'tags' or 'settings'. value: a text, or anything else to be
// written as JSON (which is where a value nested too deep fails).
export function saveStored(kind, key, value) {
  try {
    window.localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
  } catch (failure) {
    console.error(`could not store ${key}:`, failure);
    reporter.failed(kind, failure);
    return;
  }
  reporter.succeeded(kind);
}
