// The PDF loader: opens the bytes with MuPDF, starts reading the text of every page in a worker,
// fits the first page to the reading area and shows it (or the page the book resumes at) at once,
// and pages turn while the text comes; once the first page is on screen the text is read here too
// (all of it without a worker), in slices that leave the page free meanwhile. The contents list is
// built once the text is complete, and the load ends as every loader does.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { clampPage, fitZoom, zoomPercent } from '../../lib/reader/page-turns.js';
import { outlineRowClass, outlineRows, pageRowNumbers, readOutline } from '../../lib/reader/pdf-contents.js';
import { extractPdfText, pdfChapters } from '../../lib/reader/pdf-text.js';
import { readPdfTextInWorkers } from './pdf-text-in-workers.js';
import { currentLoad, failLoad, offerToLibrary, resumeLoad } from './book-load.js';
import { waitForEngine } from './book-engines.js';
import { tryFeature } from '../chrome/features.js';
import { hideLoading, setLoadMsg } from '../chrome/notifications.js';
import { cancelPdfRenders } from './pdf-render.js';
import { startPageWorker } from './pdf-page-worker.js';
import { warmUpPdfEngine } from './pdf-warm-up.js';
import { afterNextPaint, nextFrame, yieldToPage } from '../chrome/yield-to-page.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';

// The area less this margin is the first page's width; a width stands in while the area has none.
const FIT_MARGIN = 64;
const FALLBACK_AREA_WIDTH = 760;
// Metadata titles shorter than this are taken for placeholders.
const MIN_TITLE_LENGTH = 3;

const PASSWORD_TEXT = 'This PDF is protected by a password and cannot be opened';
const NO_PAGES_TEXT = 'the file has no pages';
const readingText = (percent) => `Reading text\u2026 ${percent}%`;
// Text and outline are read in slices of about two frames' time, so no task of the load keeps the
// page busy for long (slices of one frame's time spent a tenth of the reading on their pauses).
const SLICE_MS = 32;
const PROGRESS_EVERY_MS = 250;

// A book this reader will not open, with the words the user is told.
class RefusedBook extends Error {}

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

// Starts reading the text of `doc`, opened from the book `bytes`, in workers and, once `pageFree`
// settles, here between the page's other work, for extractPDFText to take: answers null where no
// worker can be had (or the book is too large for one), else a promise of the text, of null once the
// book is no longer wanted, or of undefined when the reading failed (the text is then read here
// anew).
function startReadingText(bytes, doc, pageCount, pageFree) {
  const load = currentLoad();
  const isCurrent = () => Boolean(load?.isCurrent());
  const progress = throttledTextProgress(isCurrent);
  const reading = readPdfTextInWorkers(bytes, doc, pageCount, {
    isCurrent, progress, warn: warnOfPage, pageFree, slices: inSlices(load),
  });
  return reading?.then((text) => text && { ...text, chapters: pdfChapters(text.fullText, text.pageOffsets) }, (failure) => {
    console.warn('reading the PDF text failed, reading it here anew:', failure);
    return undefined;
  });
}

// Fills state.fullText, state.chapterTexts and state.pdfPageOffsets from every page of `doc`, as
// `reading` (startReadingText's) answers them or else read here; answers false, leaving them
// alone, when the load it belongs to was overtaken meanwhile.
export async function extractPDFText(doc, reading = null) {
  const load = currentLoad();
  let text = reading ? await reading : undefined;
  if (text === undefined) {
    text = await extractPdfText(doc, {
      ...inSlices(load),
      progress: throttledTextProgress(() => load?.isCurrent()),
      warn: warnOfPage,
    });
  }
  if (!text || !load?.isCurrent()) return false;
  state.fullText = text.fullText;
  state.chapterTexts = text.chapters;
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

// Appends the rows of outline items (and their children, depth first) to `container`.
export function renderOutline(items, container, level = 0) {
  for (const { title, level: depth, page } of outlineRows(items, level)) {
    const row = contentsRow(outlineRowClass(depth), page);
    row.textContent = title;
    container.append(row);
  }
}

// The contents list: the outline, or for a book without one a row every twelfth of the book.
// A failure to read the outline fails the load; answers false, leaving the list alone, when the
// load it belongs to was overtaken meanwhile.
export async function buildPDFTOC(doc) {
  const load = currentLoad();
  const outline = await readOutline(doc, inSlices(load));
  if (!outline || !load?.isCurrent()) return false;
  const list = document.getElementById('toc-list');
  if (!list) return true;
  list.replaceChildren();
  if (outline.length) {
    renderOutline(outline, list, 0);
    return true;
  }
  for (const page of pageRowNumbers(doc.countPages())) {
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

function takeTitle(doc) {
  try {
    const title = doc.getMetaData('info:Title')?.trim();
    if (title && title.length >= MIN_TITLE_LENGTH) setBookTitle(title);
  } catch {
    // A document without readable metadata keeps the file's name as its title.
  }
}

function fitFirstPage(doc, areaWidth) {
  let page = null;
  try {
    page = doc.loadPage(0);
    const [left, , right] = page.getBounds();
    const zoom = fitZoom(areaWidth, right - left, FIT_MARGIN);
    if (zoom === null) return;
    state.zoom = zoom;
    const shown = document.getElementById('zoom-val');
    if (shown) shown.textContent = zoomPercent(zoom);
  } catch (failure) {
    console.error('fitting the first PDF page failed:', failure);
  } finally {
    page?.destroy();
  }
}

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

// Whether any page of `doc` (of `count` pages) can be loaded, page `first` (1-based) tried first,
// the others in `slices`: a page tree that points back at itself, or at nothing, keeps the page
// count it claims while every page looked up in it fails.
async function hasShowablePage(doc, count, first, slices) {
  if (pageLoads(doc, first - 1)) return true;
  let sliceStart = slices.now();
  for (let index = 0; index < count; index++) {
    if (index !== first - 1 && pageLoads(doc, index)) return true;
    if (slices.now() - sliceStart >= slices.sliceMs) {
      await slices.pause();
      if (slices.stopped()) return true;
      sliceStart = slices.now();
    }
  }
  return false;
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

// The page the book opens at: the one it resumes at, taken off the load so that the loader's last
// step does not turn to it again.
function takeOpeningPage(load, count) {
  const page = load?.resumePage > 1 ? clampPage(load.resumePage, count) : 1;
  if (load) load.resumePage = null;
  return page;
}

export async function loadPDF(bytes) {
  const load = currentLoad();
  const overtaken = () => !load?.isCurrent();
  try {
    setLoadMsg('Parsing PDF\u2026', 20);
    showReaderMode('pdf');
    cancelPdfRenders();
    const mupdf = await pdfEngine();
    if (overtaken()) return;
    const doc = mupdf.Document.openDocument(bytes, 'application/pdf');
    state.pdfDoc = doc;
    // On the first page looked up, MuPDF maps the whole page tree (0.15 s, up to 0.7 s in a cold
    // engine, on a 1,221-page book), all in one task before page 1 can be drawn; walking the tree
    // for each page instead costs about a millisecond, and reading every page's text no more.
    doc.setPageTreeCache?.(false);
    // A locked book opens without its password, as pages that draw blank.
    if (doc.needsPassword()) throw new RefusedBook(PASSWORD_TEXT);
    const count = doc.countPages();
    // MuPDF repairs a damaged file it cannot find one page in into a book of no pages.
    if (count < 1) throw new Error(NO_PAGES_TEXT);
    const opening = takeOpeningPage(load, count);
    if (!(await hasShowablePage(doc, count, opening, inSlices(load)))) throw new Error(NO_PAGES_TEXT);
    if (overtaken()) return;
    startPageWorker(bytes, doc);
    showPageCount(count);
    takeTitle(doc);
    let pageIsFree;
    const reading = startReadingText(bytes, doc, count, new Promise((resolve) => {
      pageIsFree = resolve;
    }));

    setLoadMsg('Rendering page\u2026', 60);
    hideLoading();
    const areaWidth = await readingAreaWidth();
    if (overtaken()) return;
    fitFirstPage(doc, areaWidth);
    showTextProgress(0, count);
    await window.renderPDFPage(opening);
    // The first page goes on screen before the text is read: the reading's slices would otherwise
    // leave it unpainted until their first wait for a frame.
    await afterNextPaint();
    pageIsFree();
    if (overtaken()) return;

    if (!(await extractPDFText(doc, reading))) return;
    if (!(await buildPDFTOC(doc))) return;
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

pdfEngine().then(warmUpPdfEngine, () => {
  // A book that needs the engine tells the user why it did not start.
});

Object.assign(window, { loadPDF, extractPDFText, buildPDFTOC, renderOutline });
