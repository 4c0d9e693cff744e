// The text of a PDF for analysis, search and reports: every page's plain text in page order, the
// offset at which each page starts in it, and chapters made of page ranges (a PDF's own outline
// rarely says where its chapters' text ends, so ten ranges of equal length stand in for them).
//
// Works on a MuPDF document (or anything with its countPages and loadPage), and frees every page
// and structured text it makes.

import { countTokens } from '../chrome/tokenize.js';
import { annotationText } from './pdf-annotations.js';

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
    // What the page's annotations and fields show follows the page's own text.
    return structured.asText() + annotationText(page);
  } finally {
    structured?.destroy();
    page?.destroy();
  }
}

// Reads pages `from` to `to` (0-based, `to` excluded; the whole book by default) and answers
// { text, offsets, wordCount }: their text joined, where each page starts in it and how many words
// it has; or null when `stopped()` turns true at a pause (the book is no longer wanted). Pages are
// read in slices: once a slice has taken `sliceMs` by `now()`, `progress(pages read, pages wanted)`
// hears of it and `pause` is awaited, so that the page stays responsive while a long book is read.
// Without a clock it reads every page in one go. `warn(page number, failure)` hears of pages whose
// text could not be read (they add no text and share the next page's offset). Words are counted
// page by page as they come (no word runs over the line break that ends a page), which spares a
// second pass over the whole text. The answer is plain data: ranges can be read in workers.
export async function readPdfPages(doc, {
  from = 0, to = doc.countPages(),
  pause = async () => {}, stopped = () => false, warn = () => {}, progress = () => {}, now = () => 0, sliceMs = Infinity,
} = {}) {
  const offsets = new Array(to - from);
  const texts = [];
  let length = 0;
  let wordCount = 0;
  let sliceStart = now();

  for (let index = from; index < to; index++) {
    offsets[index - from] = length;
    try {
      const text = `${pageText(doc, index)}\n`;
      texts.push(text);
      length += text.length;
      wordCount += countTokens(text);
    } catch (failure) {
      warn(index + 1, failure);
    }
    if (index + 1 < to && now() - sliceStart >= sliceMs) {
      progress(index + 1 - from, to - from);
      await pause();
      if (stopped()) return null;
      sliceStart = now();
    }
  }
  return { text: texts.join(''), offsets, wordCount };
}

// The book's text from the readPdfPages answers of its ranges, in page order:
// { fullText, pageOffsets, wordCount }.
export function joinPdfPages(ranges) {
  const pageOffsets = [];
  let length = 0;
  let wordCount = 0;
  for (const { text, offsets, wordCount: words } of ranges) {
    for (const offset of offsets) pageOffsets.push(length + offset);
    length += text.length;
    wordCount += words;
  }
  return { fullText: ranges.map(({ text }) => text).join(''), pageOffsets, wordCount };
}

// The chapters of a book's text: every chapter's text is cut from the one joined text (a chapter cut
// while the text was still growing would keep its own copy of the book so far alive, as a cut shares
// the characters of the string it was cut from: ten copies of growing length).
export function pdfChapters(fullText, pageOffsets) {
  const pageCount = pageOffsets.length;
  const perChapter = pagesPerChapter(pageCount);
  const chapters = [];
  for (let number = 1; number <= pageCount; number++) {
    if (number % perChapter !== 0 && number !== pageCount) continue;
    const end = number < pageCount ? pageOffsets[number] : fullText.length;
    chapters.push({
      title: rangeTitle(rangeStart(number, perChapter), number),
      text: fullText.slice(Math.max(0, end - perChapter * CHAPTER_CHARS_PER_PAGE), end),
    });
  }
  return chapters;
}

// The book's text as the reader keeps it, { fullText, pageOffsets, chapters, wordCount }, read here
// page by page; null when the book stopped being wanted. The options are readPdfPages's.
export async function extractPdfText(doc, options = {}) {
  const pages = await readPdfPages(doc, options);
  if (!pages) return null;
  const { fullText, pageOffsets, wordCount } = joinPdfPages([pages]);
  return { fullText, pageOffsets, chapters: pdfChapters(fullText, pageOffsets), wordCount };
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
