// What the reader learns of a PDF once MuPDF has opened it, before showing it: whether it is locked,
// its page count, whether any page of it can be shown, its title and the bounds of page 1. Works on a
// MuPDF document (or anything with its needsPassword, countPages, loadPage and getMetaData) and frees
// every page it loads.

// Metadata titles shorter than this are taken for placeholders.
const MIN_TITLE_LENGTH = 3;

function pageLoads(doc, index) {
  let page = null;
  try {
    page = doc.loadPage(index);
    return true;
  } catch {
    return false;
  } finally {
    page?.destroy();
  }
}

// Page `number`'s (1-based) bounds at scale 1.
export function pageBounds(doc, number) {
  const page = doc.loadPage(number - 1);
  try {
    return page.getBounds();
  } finally {
    page.destroy();
  }
}

function titleOf(doc) {
  try {
    const title = doc.getMetaData('info:Title')?.trim();
    return title && title.length >= MIN_TITLE_LENGTH ? title : null;
  } catch {
    // A document without readable metadata keeps the file's name as its title.
    return null;
  }
}

function firstBounds(doc) {
  try {
    return pageBounds(doc, 1);
  } catch {
    // The page keeps the zoom it has.
    return null;
  }
}

// { locked: true } for a book that needs a password (it opens without one, as pages that draw
// blank), else { count, showable } and, when some page can be shown, { title (or null), firstBounds
// (or null) }. The page the book opens at, `opening` (1-based), is looked up first, then every other
// page until one loads: a page tree that points back at itself, or at nothing, keeps the page count
// it claims while every page looked up in it fails. The look-ups go in slices: once a slice has taken
// `sliceMs` by `now()`, `pause` is awaited; answers null when `stopped()` turns true at a pause.
export async function pdfBookFacts(doc, opening, {
  pause = async () => {}, stopped = () => false, now = () => 0, sliceMs = Infinity,
} = {}) {
  if (doc.needsPassword()) return { locked: true };
  const count = doc.countPages();
  // MuPDF repairs a damaged file it cannot find one page in into a book of no pages.
  if (count < 1) return { count, showable: false };
  const first = Math.min(Math.max(1, opening || 1), count) - 1;
  let showable = pageLoads(doc, first);
  let sliceStart = now();
  for (let index = 0; index < count && !showable; index++) {
    if (index !== first) showable = pageLoads(doc, index);
    if (now() - sliceStart >= sliceMs) {
      await pause();
      if (stopped()) return null;
      sliceStart = now();
    }
  }
  if (!showable) return { count, showable };
  return { count, showable, title: titleOf(doc), firstBounds: firstBounds(doc) };
}
