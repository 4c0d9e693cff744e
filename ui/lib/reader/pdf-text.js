// The text of a PDF for analysis, search and reports: every page's plain text in page order, the
// offset at which each page starts in it, and chapters made of page ranges (a PDF's own outline
// rarely says where its chapters' text ends, so ten ranges of equal length stand in for them).
//
// Works on a MuPDF document (or anything with its countPages and loadPage), and frees every page
// and structured text it makes.

import { countTokens } from '../chrome/tokenize.js';

// A chapter's text is the end of the book text up to its last page, at most this much per page.
const CHAPTER_CHARS_PER_PAGE = 800;

function pagesPerChapter(pageCount) {
  return Math.max(1, Math.floor(pageCount / 10));
}

// The first page of the range that ends at page `last` (1-based).
function rangeStart(last, perChapter) {
  return last - (last % perChapter || perChapter) + 1;
}

function rangeTitle(first, last) {
  return `Pages ${first}\u2013${last}`;
}

function pageText(doc, index) {
  let page = null;
  let structured = null;
  try {
    page = doc.loadPage(index);
    structured = page.toStructuredText();
    return structured.asText();
  } finally {
    structured?.destroy();
    page?.destroy();
  }
}

// Answers { fullText, pageOffsets, chapters, wordCount }, or null when `stopped()` turns true at a pause (the
// book is no longer wanted). Pages are read in slices: once a slice has taken `sliceMs` by `now()`,
// `progress(pages read, page count)` hears of it and `pause` is awaited, so that the page stays
// responsive while a long book is read. Without a clock it reads every page in one go. `warn` hears
// of pages whose text could not be read (they add no text and share the next page's offset).
// Words are counted page by page as they come (no word runs over the line break that ends a page),
// which spares a second pass over the whole book's text.
//
// The page texts are joined once at the end, and every chapter's text is cut from that one string:
// a chapter cut while the text was still growing would keep its own copy of the book so far alive
// (a cut shares the characters of the string it was cut from), ten copies of growing length.
export async function extractPdfText(doc, {
  pause = async () => {}, stopped = () => false, warn = () => {}, progress = () => {}, now = () => 0, sliceMs = Infinity,
} = {}) {
  const pageCount = doc.countPages();
  const perChapter = pagesPerChapter(pageCount);
  const pageOffsets = new Array(pageCount);
  const pageTexts = [];
  const chapterEnds = [];
  let length = 0;
  let wordCount = 0;
  let sliceStart = now();

  for (let number = 1; number <= pageCount; number++) {
    pageOffsets[number - 1] = length;
    try {
      const text = `${pageText(doc, number - 1)}\n`;
      pageTexts.push(text);
      length += text.length;
      wordCount += countTokens(text);
    } catch (failure) {
      warn(number, failure);
    }
    if (number % perChapter === 0 || number === pageCount) chapterEnds.push({ number, end: length });
    if (number < pageCount && now() - sliceStart >= sliceMs) {
      progress(number, pageCount);
      await pause();
      if (stopped()) return null;
      sliceStart = now();
    }
  }
  const fullText = pageTexts.join('');
  const chapters = chapterEnds.map(({ number, end }) => ({
    title: rangeTitle(rangeStart(number, perChapter), number),
    text: fullText.slice(Math.max(0, end - perChapter * CHAPTER_CHARS_PER_PAGE), end),
  }));
  return { fullText, pageOffsets, chapters, wordCount };
}

// The page (1-based) on which the text at `offset` lies: the last page starting at or before it.
export function pageAtOffset(pageOffsets, offset) {
  let low = 0;
  let high = pageOffsets.length - 1;
  let found = 0;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (pageOffsets[middle] <= offset) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found + 1;
}
