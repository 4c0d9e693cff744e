// The rows of a PDF's contents list: its outline, depth first, or, for a book without one, about a
// dozen evenly spaced page rows.

// MuPDF's outline iterator stands on an item, on an empty list, or did not move.
const AT_ITEM = 0;
const AT_EMPTY = 1;
const STOPPED = Symbol('stopped');

// The outline of a MuPDF document as its loadOutline gives it ({ title, page (0-based, when the
// target is known), down }), read item by item: loadOutline finds every item's page in one call,
// which on a long book without a page-tree map took a few hundred milliseconds in one task. Here
// `pause` is awaited whenever a slice has taken `sliceMs` by `now()`; answers null when `stopped()`
// turns true at a pause. The iterator is freed in any case.
export async function readOutline(doc, { pause = async () => {}, stopped = () => false, now = () => 0, sliceMs = Infinity } = {}) {
  const iterator = doc.outlineIterator();
  let sliceStart = now();
  const level = async () => {
    const items = [];
    for (let item = iterator.item(); item; item = iterator.next() === AT_ITEM ? iterator.item() : null) {
      const entry = { title: item.title };
      const page = item.uri ? doc.resolveLink(item.uri) : -1;
      if (page >= 0) entry.page = page;
      const moved = iterator.down();
      if (moved === AT_ITEM) entry.down = await level();
      if (moved === AT_ITEM || moved === AT_EMPTY) iterator.up();
      items.push(entry);
      if (now() - sliceStart >= sliceMs) {
        await pause();
        if (stopped()) throw STOPPED;
        sliceStart = now();
      }
    }
    return items;
  };
  try {
    return await level();
  } catch (failure) {
    if (failure === STOPPED) return null;
    throw failure;
  } finally {
    iterator.destroy();
  }
}

// Rows of an outline (MuPDF's tree of { title, page (0-based, when the target is known), down }):
// { title, level, page } with level 0 at the top and page 1-based, or null for an item that points
// nowhere (listed, but it cannot be followed).
export function outlineRows(items, level = 0, rows = []) {
  for (const item of items ?? []) {
    const page = Number.isInteger(item?.page) && item.page >= 0 ? item.page + 1 : null;
    rows.push({ title: item?.title || '\u2014', level, page });
    if (item?.down?.length) outlineRows(item.down, level + 1, rows);
  }
  return rows;
}

// Page numbers 1, 1 + step, 1 + 2 step, … up to the count, step = max(1, floor(count / 12)).
export function pageRowNumbers(pageCount) {
  const step = Math.max(1, Math.floor(pageCount / 12));
  const pages = [];
  for (let page = 1; page <= pageCount; page += step) pages.push(page);
  return pages;
}

// The class of a row at a level of the outline.
export function outlineRowClass(level) {
  if (level <= 0) return 'toc-item';
  return level === 1 ? 'toc-item lvl2' : 'toc-item lvl3';
}
