// The PDF loader: opens the book in its worker (pdf-book.js), fits the first page to the reading
// area and shows it (or the page the book resumes at) at once, and pages turn while the worker reads
// the text of every page. The contents list is built once the text is complete, and the load ends
// as every loader does.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { clampPage, fitZoom, zoomPercent } from '../../lib/reader/page-turns.js';
import { outlineRowClass, outlineRows, pageRowNumbers } from '../../lib/reader/pdf-contents.js';
import { pdfChapters } from '../../lib/reader/pdf-text.js';
import { currentLoad, failLoad, offerToLibrary, resumeLoad } from './book-load.js';
import { waitForEngine } from './book-engines.js';
import { appendContentsGroups } from './contents-groups.js';
import { tryFeature } from '../chrome/features.js';
import { hideLoading, setLoadMsg } from '../chrome/notifications.js';
import { cancelPdfRenders } from './pdf-render.js';
import { RefusedBook, openPdfBook } from './pdf-book.js';
import { warmUpPdfEngine } from './pdf-warm-up.js';
import { afterNextPaint, nextFrame, yieldToPage } from '../chrome/yield-to-page.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';

// The area less this margin is the first page's width; a width stands in while the area has none.
const FIT_MARGIN = 64;
const FALLBACK_AREA_WIDTH = 760;

const readingText = (percent) => `Reading text\u2026 ${percent}%`;
// What the page's thread reads itself (the book's worker failed) it reads in slices of a frame's
// time: at two frames' time a slice and the painting after it kept the page busy for 50-70 ms.
const SLICE_MS = 16;
const PROGRESS_EVERY_MS = 250;

const pdfEngine = () => waitForEngine('PDF', () => window.mupdf?.Document && window.mupdf);

// The reading area's width as laid out now. Reading it lays the page out at once; only while the
// area has no width yet (a window not shown yet) is it worth waiting for frames, which can take a
// few hundred milliseconds each while the first frames of a new view are painted.
async function readingAreaWidth() {
  const area = document.getElementById('canvas-area');
  for (let frames = 0; frames < 2 && area && !area.clientWidth; frames++) await nextFrame();
  return area?.clientWidth || area?.offsetWidth || FALLBACK_AREA_WIDTH;
}

// The status line tells that the text is still being read while the first pages are on screen.
function showTextProgress(pagesRead, pageCount) {
  const line = document.getElementById('stat-words');
  if (line) line.textContent = readingText(Math.floor((pagesRead / pageCount) * 100));
}

// The progress of a long read, shown a few times a second: each change is something to paint, and
// the reading waits for a frame to paint it.
function throttledTextProgress(isCurrent) {
  let shownAt = -Infinity;
  return (pagesRead, pageCount) => {
    const now = performance.now();
    if (now - shownAt < PROGRESS_EVERY_MS || !isCurrent()) return;
    shownAt = now;
    showTextProgress(pagesRead, pageCount);
  };
}

// How a long step of `load` goes: in slices with the page's turn between them, stopping once
// another load has taken its place.
function inSlices(load) {
  return { pause: yieldToPage, now: () => performance.now(), sliceMs: SLICE_MS, stopped: () => !load?.isCurrent() };
}

const warnOfPage = (number, failure) => console.warn(`PDF text extract failed page ${number}:`, failure);

// Fills state.fullText, state.chapterTexts and state.pdfPageOffsets from every page of `book` (a
// PdfBook), what the page's thread reads of it once `pageFree` settles; answers false, leaving them
// alone, when the load it belongs to was overtaken meanwhile.
export async function extractPDFText(book, pageFree = null) {
  const load = currentLoad();
  const text = await book.readText({
    pageFree,
    slices: inSlices(load),
    progress: throttledTextProgress(() => load?.isCurrent()),
    warn: warnOfPage,
  });
  if (!text || !load?.isCurrent()) return false;
  state.fullText = text.fullText;
  state.chapterTexts = pdfChapters(text.fullText, text.pageOffsets);
  state.pdfPageOffsets = text.pageOffsets;
  state._cachedWordCount = text.wordCount;
  return true;
}

function contentsRow(className, page) {
  const row = document.createElement('div');
  row.className = className;
  if (page !== null) {
    row.dataset.click = 'goToPage';
    row.dataset.args = JSON.stringify([page]);
  }
  return row;
}

function outlineRow({ title, level, page }) {
  const row = contentsRow(outlineRowClass(level), page);
  row.textContent = title;
  return row;
}

// Appends the rows of outline items (and their children, depth first) to `container`, in groups
// laid out only while in view.
export function renderOutline(items, container, level = 0) {
  appendContentsGroups(container, outlineRows(items, level), outlineRow);
}

// The contents list: the outline, or for a book without one a row every twelfth of the book.
// A failure to read the outline fails the load; answers false, leaving the list alone, when the
// load it belongs to was overtaken meanwhile.
export async function buildPDFTOC(book) {
  const load = currentLoad();
  const outline = await book.outline(inSlices(load));
  if (!outline || !load?.isCurrent()) return false;
  const list = document.getElementById('toc-list');
  if (!list) return true;
  list.replaceChildren();
  if (outline.length) {
    renderOutline(outline, list, 0);
    return true;
  }
  for (const page of pageRowNumbers(book.countPages())) {
    const row = contentsRow('toc-item', page);
    const label = document.createElement('span');
    label.textContent = `Page ${page}`;
    const number = document.createElement('span');
    number.className = 'toc-pg';
    number.textContent = String(page);
    row.append(label, number);
    list.append(row);
  }
  return true;
}

// Fits page 1, whose bounds at scale 1 are `bounds` (null when unknown), to the area's width.
function fitFirstPage(bounds, areaWidth) {
  if (!bounds) return;
  const [left, , right] = bounds;
  const zoom = fitZoom(areaWidth, right - left, FIT_MARGIN);
  if (zoom === null) return;
  state.zoom = zoom;
  const shown = document.getElementById('zoom-val');
  if (shown) shown.textContent = zoomPercent(zoom);
}

function showPageCount(count) {
  state.totalPages = count;
  state.currentPage = 1;
  const total = document.getElementById('page-total');
  if (total) total.textContent = `/ ${count}`;
  const box = document.getElementById('page-input');
  if (box) {
    box.max = String(count);
    box.value = '1';
  }
}

export async function loadPDF(bytes) {
  const load = currentLoad();
  const overtaken = () => !load?.isCurrent();
  try {
    setLoadMsg('Parsing PDF\u2026', 20);
    showReaderMode('pdf');
    cancelPdfRenders();
    await pdfEngine();
    if (overtaken()) return;
    // The page the book opens at: the one it resumes at, taken off the load so that the loader's
    // last step does not turn to it again.
    const resumePage = load?.resumePage > 1 ? load.resumePage : 1;
    if (load) load.resumePage = null;
    const book = await openPdfBook(bytes, resumePage, inSlices(load));
    if (!book || overtaken()) {
      book?.destroy();
      return;
    }
    state.pdfDoc = book;
    const { count } = book;
    showPageCount(count);
    if (book.title) setBookTitle(book.title);

    setLoadMsg('Rendering page\u2026', 60);
    hideLoading();
    const areaWidth = await readingAreaWidth();
    if (overtaken()) return;
    fitFirstPage(book.firstBounds, areaWidth);
    showTextProgress(0, count);
    // The first page is asked for first, the text at once after it: the worker reads the text once
    // it has drawn the page. The page's thread, reading it where the worker failed, starts once the
    // first page is on screen: its slices would otherwise leave it unpainted until their first wait
    // for a frame.
    const shown = window.renderPDFPage(clampPage(resumePage, count));
    let pageIsFree;
    const reading = extractPDFText(book, new Promise((resolve) => {
      pageIsFree = resolve;
    }));
    // Its failure is the load's, told once it is awaited.
    reading.catch(() => {});
    await shown;
    await afterNextPaint();
    pageIsFree();
    if (overtaken()) return;

    if (!(await reading)) return;
    if (!(await buildPDFTOC(book))) return;
    try {
      await window.runNLP?.();
    } catch (failure) {
      console.error('NLP analysis failed:', failure);
    }
    if (overtaken()) return;

    tryFeature('updateStatus');
    tryFeature('restoreHighlights');
    tryFeature('loadSessions');
    offerToLibrary(load);
    resumeLoad(load);
  } catch (failure) {
    if (overtaken()) {
      console.warn('a PDF that was no longer wanted failed to load:', failure);
      return;
    }
    // A book that failed to open leaves nothing behind: the reset frees its document (no page turn
    // draws over the drop zone), and nothing of it is offered to the library.
    failLoad(load, failure instanceof RefusedBook ? failure.message : `Error opening PDF: ${sanitizeErrMsg(failure)}`);
    console.error('Error opening PDF:', failure);
  }
}

pdfEngine().then(() => warmUpPdfEngine(), () => {
  // A book that needs the engine tells the user why it did not start.
});

Object.assign(window, { loadPDF, extractPDFText, buildPDFTOC, renderOutline });
