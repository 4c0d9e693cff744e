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
