// Merges two lists of records that may hold the same records: every record of either list is kept
// once. Records are matched by id; a record without one is matched by its whole content.

function identity(record) {
  return record.id === undefined || record.id === null ? `content:${JSON.stringify(record)}` : `id:${typeof record.id}:${record.id}`;
}

// The answer keeps the order of `stored` and adds the records that only `current` holds, in their
// order, at the end. Where both hold a record, the one of `current` stands in its place: it is the
// newer, having been read or changed since.
export function unionById(stored, current) {
  const currentById = new Map(current.map((record) => [identity(record), record]));
  const merged = [];
  const seen = new Set();
  for (const record of [...stored, ...current]) {
    const key = identity(record);
    if (seen.has(key)) continue;
    seen.add(key);
    merged.push(currentById.get(key) ?? record);
  }
  return merged;
}

// The records as `restored` holds them, with the changes that `current` made to `base` since:
// records added or changed in `current` stand (in `restored`'s place where it has them), records
// removed from `base` are removed. A record that `restored` removed stays removed unless `current`
// changed it.
export function rebaseChanges(base, current, restored) {
  const baseText = new Map(base.map((record) => [identity(record), JSON.stringify(record)]));
  const currentIds = new Set(current.map(identity));
  const removed = new Set([...baseText.keys()].filter((id) => !currentIds.has(id)));
  const changed = current.filter((record) => baseText.get(identity(record)) !== JSON.stringify(record));
  return unionById(restored.filter((record) => !removed.has(identity(record))), changed);
}
