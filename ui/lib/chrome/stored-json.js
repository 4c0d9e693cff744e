// Lists and objects kept as JSON texts under settings keys: a missing, empty or unreadable value,
// or one of another shape, reads as the fallback.

export function isPlainObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function readStoredJson(getItem, key, accept, fallback) {
  try {
    const text = getItem(key);
    if (typeof text !== 'string' || text === '') return fallback;
    const value = JSON.parse(text);
    return accept(value) ? value : fallback;
  } catch {
    return fallback;
  }
}

export const readStoredArray = (getItem, key) => readStoredJson(getItem, key, Array.isArray, []);
export const readStoredObject = (getItem, key) => readStoredJson(getItem, key, isPlainObject, {});

// The list followed by each item of extra whose key it lacks, in extra's order; also the number added.
export function appendMissing(list, extra, keyOf = (item) => item) {
  const seen = new Set(list.map(keyOf));
  const merged = [...list];
  for (const item of extra) {
    const key = keyOf(item);
    if (seen.has(key)) continue;
    seen.add(key);
    merged.push(item);
  }
  return { list: merged, added: merged.length - list.length };
}
