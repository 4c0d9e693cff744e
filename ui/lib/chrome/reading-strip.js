// The reading strip's texts and places: the labels of its tabs, the page a chapter tab goes to and
// the chapter the reader is in.

export const MAX_CHAPTER_TABS = 24;
export const MAX_LIBRARY_TABS = 8;

// Label cuts: a text longer than `over` characters keeps its first `keep` and an ellipsis.
export const LABEL_CUTS = {
  book: { keep: 20, over: 22 },
  chapter: { keep: 16, over: 18 },
  library: { keep: 14, over: 16 },
};

export function cutLabel(text, { keep, over }) {
  const value = String(text ?? '');
  return value.length > over ? `${value.slice(0, keep)}\u2026` : value;
}

// A chapter tab's text and tooltip; index counts from 0.
export function chapterLabels(chapter, index) {
  const title = chapter?.title || '';
  return {
    label: cutLabel(title || `Ch. ${index + 1}`, LABEL_CUTS.chapter),
    tooltip: title || `Chapter ${index + 1}`,
  };
}

const hasStart = (chapter) => typeof chapter?.pos === 'number' && Number.isFinite(chapter.pos);

// The page a chapter tab goes to: the one the chapter names (a DOCX heading's page), else where its
// start offset lies in the text, else its place among the chapters, as a share of the book's pages.
export function chapterStartPage({ chapter, index, count, textLength, totalPages }) {
  if (Number.isInteger(chapter?.page) && chapter.page >= 1) return chapter.page;
  const fraction = hasStart(chapter) ? chapter.pos / (textLength || 1) : index / (count || 1);
  return Math.max(1, Math.round(fraction * totalPages));
}

// An EPUB section path as chapters and locations are compared: no "#" part and no leading "/".
export function sectionBase(path) {
  return String(path ?? '').split('#')[0].replace(/^\/+/, '');
}

// The chapter of an EPUB location: an exact match of the two bases first, then either containing the
// other. An empty base matches nothing. -1 when none matches.
export function epubChapterIndex(chapters, locationHref) {
  const current = sectionBase(locationHref);
  if (!current) return -1;
  const bases = chapters.map((chapter) => sectionBase(chapter?.href));
  const exact = bases.indexOf(current);
  if (exact !== -1) return exact;
  return bases.findIndex((base) => base !== '' && (current.includes(base) || base.includes(current)));
}

// The chapter the reader is in, -1 for none yet. locationHref: the EPUB rendition's current section,
// null for other books. Chapters with start offsets: the last one whose tab's page is at most the
// current page. Otherwise the chapters are taken as equal shares of the pages.
export function activeChapterIndex({ chapters, currentPage, totalPages, textLength, locationHref = null }) {
  const count = chapters.length;
  if (!count) return -1;
  if (locationHref !== null) {
    const found = epubChapterIndex(chapters, locationHref);
    if (found !== -1) return found;
  }
  if (chapters.every(hasStart)) {
    let active = -1;
    chapters.forEach((chapter, index) => {
      if (chapterStartPage({ chapter, index, count, textLength, totalPages }) <= currentPage) active = index;
    });
    return active;
  }
  const fraction = totalPages > 0 ? (currentPage - 1) / totalPages : 0;
  return Math.max(0, Math.min(Math.floor(fraction * count), count - 1));
}
