// The rows of a PDF's contents list: its outline, depth first, or, for a book without one, about a
// dozen evenly spaced page rows.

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
