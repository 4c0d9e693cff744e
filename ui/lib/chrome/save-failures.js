// Telling the reader that what they made could not be saved: once for each kind (highlights,
// bookmarks, tags, settings) while its writes keep failing, and again after one has succeeded.

export const SAVE_KINDS = Object.freeze(['highlights', 'bookmarks', 'tags', 'settings']);
export const STORAGE_FULL_REASON = 'storage full — export a .orvel backup to free space (⋮ → Backup)';

export function couldNotSaveText(kind, reason) {
  return `Could not save your ${kind}: ${reason}`;
}

const isQuotaError = (failure) => failure?.name === 'QuotaExceededError' || failure?.code === 22;

// tell(text) shows a toast; reasonOf(failure) gives a failure's text fit for one.
export function createSaveReporter(tell, reasonOf) {
  const failing = new Set();
  return {
    failed(kind, failure) {
      if (failing.has(kind)) return;
      failing.add(kind);
      tell(couldNotSaveText(kind, isQuotaError(failure) ? STORAGE_FULL_REASON : reasonOf(failure)));
    },
    succeeded(kind) {
      failing.delete(kind);
    },
  };
}
