// Telling the reader that what they made could not be saved: once for each kind (highlights,
// bookmarks, tags, settings) while its writes keep failing, and again after they have succeeded.
// A kind's writes go to local storage and to the store file; each failing write of either is a
// source, and the kind counts as saved again only once every source of it has succeeded since.

export const SAVE_KINDS = Object.freeze(['highlights', 'bookmarks', 'tags', 'settings']);
export const STORAGE_FULL_REASON = 'storage full — export a .orvel backup to free space (⋮ → Backup)';
export const NO_SPACE_REASON = 'no space left on device — what you made is kept here and saved with your next change';

const KINDS_BY_KEY = new Map([
  ['orvel_highlights', 'highlights'],
  ['orvel_bookmarks', 'bookmarks'],
  ['orvel_all_tags', 'tags'],
]);

// The kind of a settings key's records.
export const saveKindOfKey = (key) => KINDS_BY_KEY.get(key) ?? 'settings';

export function couldNotSaveText(kind, reason) {
  return `Could not save your ${kind}: ${reason}`;
}

const isQuotaError = (failure) => failure?.name === 'QuotaExceededError' || failure?.code === 22;
// The host answers a full disk with the system's own words and number.
const isNoSpaceError = (failure) => /No space left on device|\(os error 28\)/.test(typeof failure === 'string' ? failure : failure?.message ?? '');

// tell(text) shows a toast; reasonOf(failure) gives a failure's text fit for one.
export function createSaveReporter(tell, reasonOf) {
  // kind → Map of source → the text told for it.
  const failing = new Map(SAVE_KINDS.map((kind) => [kind, new Map()]));
  const sourcesOf = (kind) => {
    if (!failing.has(kind)) failing.set(kind, new Map());
    return failing.get(kind);
  };
  const reasonFor = (failure) => {
    if (isQuotaError(failure)) return STORAGE_FULL_REASON;
    if (isNoSpaceError(failure)) return NO_SPACE_REASON;
    return reasonOf(failure);
  };
  return {
    // Answers the text that says the failure, told or not.
    failed(kind, failure, source = 'local') {
      const sources = sourcesOf(kind);
      const text = couldNotSaveText(kind, reasonFor(failure));
      const told = sources.size > 0;
      sources.set(source, text);
      if (!told) tell(text);
      return text;
    },
    succeeded(kind, source = 'local') {
      sourcesOf(kind).delete(source);
    },
  };
}
