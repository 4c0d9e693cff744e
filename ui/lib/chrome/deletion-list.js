// What was deleted on this machine, so that a cloud pull never brings it back: per kind, each key
// with the time it was deleted. The list is this machine's own; it never travels in a backup, and
// nothing is ever deleted elsewhere because of it.
//
// Stored as lists of [key, time] pairs, not as objects keyed by the record's key: a key comes from
// outside input and may be any text.

export const DELETION_KINDS = Object.freeze(['highlights', 'bookmarks', 'books', 'saved']);
// The oldest deletions are forgotten first beyond this many per kind.
export const MAX_DELETIONS_PER_KIND = 10_000;

// The identity of a highlight or a bookmark: its id, as a number or as a text.
export const recordKey = (record) => `${typeof record.id}:${record.id}`;

// kind → Map of key → time, from the stored text; anything unreadable counts as no deletion.
export function readDeletions(text) {
  const deletions = new Map(DELETION_KINDS.map((kind) => [kind, new Map()]));
  let stored = null;
  try {
    stored = typeof text === 'string' && text !== '' ? JSON.parse(text) : null;
  } catch {
    return deletions;
  }
  if (typeof stored !== 'object' || stored === null) return deletions;
  for (const kind of DELETION_KINDS) {
    const pairs = Object.hasOwn(stored, kind) && Array.isArray(stored[kind]) ? stored[kind] : [];
    for (const pair of pairs) {
      if (Array.isArray(pair) && typeof pair[0] === 'string' && Number.isFinite(pair[1])) deletions.get(kind).set(pair[0], pair[1]);
    }
  }
  return deletions;
}

export function deletionsText(deletions) {
  const stored = {};
  for (const kind of DELETION_KINDS) stored[kind] = [...(deletions.get(kind) ?? new Map())];
  return JSON.stringify(stored);
}

// The deletions with these keys of one kind added at `time`, the oldest beyond the cap dropped.
export function withDeleted(deletions, kind, keys, time) {
  if (!DELETION_KINDS.includes(kind)) throw new TypeError(`no deletion list for "${kind}"`);
  const next = new Map(deletions);
  const entries = new Map(next.get(kind));
  for (const key of keys) {
    // Moved to the end: the list stays ordered by time of deletion.
    entries.delete(key);
    entries.set(key, time);
  }
  const excess = entries.size - MAX_DELETIONS_PER_KIND;
  if (excess > 0) [...entries.keys()].slice(0, excess).forEach((key) => entries.delete(key));
  next.set(kind, entries);
  return next;
}

export function isDeleted(deletions, kind, key) {
  return deletions.get(kind)?.has(key) ?? false;
}
