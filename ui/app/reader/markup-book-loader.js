// HTML and Markdown books: one page of the book's markup, cleaned by the book-markup sanitiser (so
// nothing in it runs or loads from outside), in a frame of the reader's typography as it is when the
// book opens. The analysis gets the cleaned page's text: no script or style text reaches it.
// The page is prepared in a worker (a Markdown book converted, an HTML book bounded) and built in
// slices, its beginning shown first, so that no book, however long, holds the page; it holds at
// most MAX_ELEMENTS_PER_PAGE elements, and says so where a book is cut there.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { currentLoad, failLoad, offerToLibrary, resumeLoad } from './book-load.js';
import { boundMarkup, MAX_ELEMENTS_PER_PAGE } from '../../lib/reader/markup-bounds.js';
import { bodyPieces, pieceInserter } from '../../lib/reader/markup-pieces.js';
import { sanitizeBookHtml } from './book-sanitizer.js';
import { prepareMarkup } from './markup-in-worker.js';
import { runAnalysis } from './text-pages.js';
import { tryFeature } from '../chrome/features.js';
import { hideLoading, setLoadMsg } from '../chrome/notifications.js';
import { nextFrame, yieldToPageAndTimers } from '../chrome/yield-to-page.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';

function pageFrame(className) {
  const frame = document.createElement('div');
  if (className) frame.className = className;
  Object.assign(frame.style, {
    padding: '32px',
    maxWidth: `${state.maxWidth || 700}px`,
    margin: '0 auto',
    fontFamily: state.fontFamily || 'Lora',
    fontSize: `${state.fontSize || 17}px`,
    lineHeight: String(state.lineHeight || 1.7),
  });
  return frame;
}

// The longest a slice of the page's building runs before it lets the page answer.
const SLICE_MS = 8;
// The most elements a page may have for it to be laid out whole once built, and how many of its
// holders are laid out whole in one frame (each a part's text, a few milliseconds).
const WHOLE_LAYOUT_ELEMENTS = 5_000;
const HOLDERS_A_FRAME = 2;
const CUT_NOTE = `The book is shown up to its first ${MAX_ELEMENTS_PER_PAGE.toLocaleString('en')} elements; the rest is left out.`;

// What the HTML parser is given at a time.
const PARSE_CHARS = 16_384;

// The HTML book's markup parsed a slice at a time, by the page's own HTML parser writing into a
// document of its own (which shows nothing, runs nothing and loads nothing); null when the load was
// overtaken.
async function parseInSlices(load, markup) {
  const doc = document.implementation.createHTMLDocument('');
  doc.open();
  let sliceStart = performance.now();
  for (let at = 0; at < markup.length;) {
    let end = Math.min(at + PARSE_CHARS, markup.length);
    // Never between the halves of a character written as two.
    if (end < markup.length && /[\uD800-\uDBFF]/.test(markup[end - 1])) end += 1;
    doc.write(markup.slice(at, end));
    at = end;
    if (performance.now() - sliceStart > SLICE_MS) {
      await yieldToPageAndTimers();
      if (!load.isCurrent()) return null;
      sliceStart = performance.now();
    }
  }
  doc.close();
  return doc;
}

// Builds the frame from the pieces (see markup-pieces.js), each part in a holder of its own, which
// the page lays out only near the screen while it is built (so that a part added to a long paragraph
// or list does not lay all of it out again), and in a long page for good (where a paragraph split
// into parts breaks its line between them). The loading
// overlay goes once the first part is in. Answers whether the page was cut at its bound, or null
// when the load was overtaken.
async function buildPage(load, frame, pieces, cutAlready) {
  const place = pieceInserter(frame);
  let elements = 0;
  let shown = false;
  let sliceStart = performance.now();
  const slice = async () => {
    if (performance.now() - sliceStart <= SLICE_MS) return true;
    await yieldToPageAndTimers();
    sliceStart = performance.now();
    return load.isCurrent();
  };
  for (const piece of pieces) {
    const into = place(piece, sanitizeBookHtml);
    if (!await slice()) return null;
    for (const part of piece.parts) {
      const bounded = boundMarkup(part, { maxElements: MAX_ELEMENTS_PER_PAGE - elements });
      elements += bounded.elements;
      const holder = document.createElement('div');
      holder.className = 'markup-part';
      holder.append(sanitizeBookHtml(bounded.markup));
      into.append(holder);
      if (!shown) {
        shown = true;
        hideLoading();
      }
      if (bounded.cut) return true;
      if (!await slice()) return null;
    }
  }
  // A page of a real book's size is then laid out whole, as if it had no holders (so that a hit or
  // a mark scrolled to stands where the page says), a few holders a frame.
  if (elements <= WHOLE_LAYOUT_ELEMENTS) {
    const holders = Array.from(frame.querySelectorAll('.markup-part'));
    for (let at = 0; at < holders.length; at += HOLDERS_A_FRAME) {
      for (const holder of holders.slice(at, at + HOLDERS_A_FRAME)) holder.className = 'markup-whole';
      await nextFrame();
      if (!load.isCurrent()) return null;
    }
  }
  return cutAlready;
}

// Shows the pieces as the book's one page and ends the load like every loader.
async function showMarkupPage(load, pieces, className, cutAlready = false) {
  const viewer = document.getElementById('txt-viewer');
  const frame = pageFrame(className);
  viewer.replaceChildren(frame);
  viewer.scrollTop = 0;
  const cut = await buildPage(load, frame, pieces, cutAlready);
  if (cut === null) return;
  // The book's own text, without the note.
  state.fullText = frame.textContent;
  if (cut) {
    const note = document.createElement('p');
    note.className = 'markup-cut-note';
    note.textContent = CUT_NOTE;
    frame.append(note);
  }
  state._cachedWordCount = null;
  state.totalPages = 1;
  state.currentPage = 1;
  const total = document.getElementById('page-total');
  if (total) total.textContent = '/ 1';
  document.getElementById('page-input')?.setAttribute('max', '1');

  hideLoading();
  window.updateProgress();
  tryFeature('updateStatus');
  tryFeature('updateMenuState');
  tryFeature('restoreHighlights');
  // The page is read while the analysis waits its delay and runs; the save prompt waits for it.
  offerToLibrary(load, [runAnalysis()]);
  resumeLoad(load);
}

export async function loadHTMLBook(bytes) {
  const load = currentLoad();
  try {
    setLoadMsg('Reading HTML\u2026', 10);
    showReaderMode('txt');
    const prepared = await prepareMarkup('html', bytes, load);
    if (!prepared) return;
    const { markup, cut } = prepared.bounded;
    const doc = await parseInSlices(load, markup);
    if (!doc) return;
    const title = doc.querySelector('title')?.textContent.trim();
    if (title) setBookTitle(title);
    await showMarkupPage(load, bodyPieces(doc.body), '', cut);
  } catch (failure) {
    console.error('HTML error:', failure);
    failLoad(load, `HTML error: ${sanitizeErrMsg(failure)}`);
  }
}

export async function loadMarkdown(bytes) {
  const load = currentLoad();
  try {
    setLoadMsg('Reading Markdown\u2026', 10);
    showReaderMode('txt');
    const prepared = await prepareMarkup('markdown', bytes, load);
    if (!prepared) return;
    await showMarkupPage(load, prepared.pieces, 'markdown-body');
  } catch (failure) {
    console.error('Markdown error:', failure);
    failLoad(load, `Markdown error: ${sanitizeErrMsg(failure)}`);
  }
}

Object.assign(window, { loadHTMLBook, loadMarkdown });
