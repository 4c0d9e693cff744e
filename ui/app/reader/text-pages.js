// Text pages: plain text (and the text of MOBI and FB2 books) and DOCX markup shown as numbered
// pages in txt-viewer, in the reader's typography, with their own Previous and Next buttons. Pages
// are cut once per load and kept finished; the page after the one shown and the page before are
// built and laid out ahead (text-pages-ahead.js), so that a turn to either is a swap.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { clampPage } from '../../lib/reader/page-turns.js';
import {
  contentsRows, guessTitle, normalizeLineBreaks, pageParagraphs, paginateMarkup, paginateText, textChapterSteps, textPageCutter,
} from '../../lib/reader/text-pages.js';
import { currentLoad, failLoad, offerToLibrary, resumeLoad } from './book-load.js';
import { guardPageLinks } from './book-links.js';
import { markBuilt, prepareAhead, takePageAhead } from './text-pages-ahead.js';
import { sanitizeBookHtml } from './book-sanitizer.js';
import { prepareWordCount } from '../chrome/book-tokens.js';
import { tryFeature } from '../chrome/features.js';
import { hideLoading, setLoadMsg } from '../chrome/notifications.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';
import { afterNextPaint, nextFrame, yieldToPage } from '../chrome/yield-to-page.js';
import { CONTENTS_GROUP_ROWS, ROW_HEIGHT_GUESS_PX, appendContentsGroup, appendContentsGroups } from './contents-groups.js';


const viewer = () => document.getElementById('txt-viewer');
// The margin strip follows each page drawn.
const MARGIN_MARKS_DELAY_MS = 50;
// A long text's first pages are cut and page 1 shown before the rest is cut, in slices of about
// this long between which the page answers; a contents list goes in this many rows a slice.
const FIRST_PAGES = 3;
const PAGES_PER_STEP = 20;
const SLICE_MS = 12;
const CONTENTS_ROWS_PER_SLICE = 200;

// False while a book's pages are still being cut: the total reads "…" and the last page cut is
// not the book's last.
let allPagesCut = true;

function showPageTotal() {
  const total = document.getElementById('page-total');
  if (total) total.textContent = `/ ${allPagesCut ? state.totalPages : '\u2026'}`;
  document.getElementById('page-input')?.setAttribute('max', String(state.totalPages));
}

function takePages(pages, complete) {
  allPagesCut = complete;
  state.txtPages = pages;
  state.totalPages = pages.length;
  showPageTotal();
}

// A DOCX's pages of markup, cut already (markupPageSteps), as the book's pages.
export function takeMarkupPages(pages) {
  takePages(pages, true);
  state.currentPage = 1;
}

// Fills state.txtPages: pages of 8 blocks of `markup` when there is markup, else 600-word pages of
// `text`.
export function paginateTxt(text, markup) {
  takePages(markup
    ? paginateMarkup(markup, (html) => new DOMParser().parseFromString(html, 'text/html'))
    : paginateText(text ?? ''), true);
  state.currentPage = 1;
}

// Runs `step()` (true once it is done) in slices of about SLICE_MS, the page answering between them.
// Answers false as soon as another book has been opened.
export async function inSlices(load, step) {
  for (;;) {
    const until = performance.now() + SLICE_MS;
    let done = false;
    while (!done && performance.now() < until) done = step();
    if (!load?.isCurrent()) return false;
    if (done) return true;
    await yieldToPage();
    if (!load?.isCurrent()) return false;
  }
}

// Runs a reading's steps (a generator) in slices; answers its value, or undefined once another book
// has been opened.
export async function readInSlices(load, steps) {
  let value;
  const done = await inSlices(load, () => {
    const step = steps.next();
    value = step.value;
    return step.done;
  });
  return done ? value : undefined;
}

// An HTML parser that takes its markup in pieces (for parseHtmlSteps): the same parser as
// DOMParser's, in a document of its own that, like DOMParser's, runs no script and loads nothing.
export function openHtml() {
  const doc = document.implementation.createHTMLDocument('');
  doc.open();
  return {
    write: (piece) => doc.write(piece),
    close: () => {
      doc.close();
      return doc;
    },
  };
}

function textPageBody(text) {
  const body = document.createDocumentFragment();
  for (const lines of pageParagraphs(text)) {
    const paragraph = document.createElement('p');
    lines.forEach((line, index) => {
      if (index > 0) paragraph.append(document.createElement('br'));
      paragraph.append(line);
    });
    body.append(paragraph);
  }
  return body;
}

function pageButton(label, operation, disabled) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'txt-pg-btn';
  button.textContent = label;
  button.dataset.click = operation;
  button.disabled = disabled;
  if (disabled) button.style.opacity = '0.4';
  return button;
}

function pageBar(page, total) {
  const bar = document.createElement('div');
  bar.className = 'txt-pg-nav';
  const place = document.createElement('span');
  place.textContent = `Page ${page} of ${allPagesCut ? total : '\u2026'}`;
  bar.append(pageButton('\u2190 Previous', 'prevPage', page <= 1), place, pageButton('Next \u2192', 'nextPage', page >= total));
  return bar;
}

// The page's column, in the reader's typography. It contains its own layout and painting, so that
// nothing of a book's markup (a fixed box, say) reaches beyond it over the reader's chrome.
function pageColumn() {
  const column = document.createElement('div');
  column.className = 'txt-page';
  Object.assign(column.style, {
    maxWidth: `${state.maxWidth}px`,
    margin: '0 auto',
    padding: '40px 40px 80px',
    fontFamily: `${state.fontFamily}, Georgia, serif`,
    fontSize: `${state.fontSize}px`,
    lineHeight: String(state.lineHeight),
    color: 'var(--ink)',
    background: 'var(--paper)',
    minHeight: '100%',
    boxSizing: 'border-box',
    contain: 'layout paint',
  });
  return column;
}

// The pages a book was cut into, told apart: the pages laid out ahead belong to one cut.
const cutSerials = new WeakMap();
let lastCutSerial = 0;

// What page `number` shows besides the marks drawn on it after it is shown: the cut it is of, its
// number and the page count on its bar, and the typography.
function pageKey(number) {
  const pages = state.txtPages;
  if (!cutSerials.has(pages)) cutSerials.set(pages, ++lastCutSerial);
  return [cutSerials.get(pages), number, pages.length, allPagesCut, state.fontFamily, state.fontSize, state.lineHeight, state.maxWidth].join('|');
}

// Page `number`'s column. A markup page is cleaned again on its way in: its text was serialised from
// a clean tree, and parsing it again can form what the clean tree did not hold.
function pageNode(number) {
  const pages = state.txtPages;
  const page = pages[number - 1];
  const column = pageColumn();
  column.append(page.type === 'html' ? sanitizeBookHtml(page.html) : textPageBody(page.text), pageBar(number, pages.length));
  return column;
}

// A page of `text` as the reader shows it, page 1 of 1, belonging to no book (the warm-up's).
export function madeUpTextPage(text) {
  const column = pageColumn();
  column.append(textPageBody(text), pageBar(1, 1));
  return column;
}

// Shows page n (clamped to the pages there are): the page laid out ahead when it is there, else
// built now; then the pages beside it are laid out ahead.
export function renderTxtPage(n) {
  const pages = state.txtPages;
  if (!pages?.length) return;
  const number = clampPage(Number.isFinite(Number(n)) ? Number(n) : 1, pages.length);
  state.currentPage = number;
  const box = document.getElementById('page-input');
  if (box) box.value = String(number);

  if (!viewer()) return;
  const key = pageKey(number);
  let shown = takePageAhead(key);
  if (!shown) {
    shown = viewer();
    shown.style.display = 'block';
    shown.scrollTop = 0;
    shown.replaceChildren(pageNode(number));
  }
  markBuilt(shown, key);

  window.updateProgress();
  setTimeout(() => tryFeature('applyTxtHighlights', shown, number), 30);
  setTimeout(() => tryFeature('renderMarginMarks', { afterTurn: true }), MARGIN_MARKS_DELAY_MS);
  if (state._lastSearch) tryFeature('highlightSearchInTxt', state._lastSearch);
  prepareAround(number);
}

// The pages after and before page `number`, laid out ahead.
function prepareAround(number) {
  const total = state.txtPages.length;
  prepareAhead([number + 1, number - 1].filter((near) => near >= 1 && near <= total)
    .map((near) => ({ key: pageKey(near), build: () => pageNode(near) })));
}

function contentsRow({ label, page, level }) {
  const row = document.createElement('div');
  row.className = 'toc-item';
  if (level) row.classList.add(level === 1 ? 'lvl2' : 'lvl3');
  row.dataset.click = 'renderTxtPage';
  row.dataset.args = JSON.stringify([page]);
  const title = document.createElement('span');
  title.className = 'toc-label';
  title.textContent = label;
  const number = document.createElement('span');
  number.className = 'toc-pg';
  number.textContent = String(page);
  row.append(title, number);
  return row;
}

// The contents list: a row per chapter (at the page holding its start), or every so many pages.
// Titles come from the book and go in as text.
export function buildTxtTOC(chapters) {
  const list = document.getElementById('toc-list');
  if (!list) return;
  const rows = contentsRows(chapters ?? [], state.txtPages);
  list.replaceChildren();
  appendContentsGroups(list, rows, contentsRow);
}

// The same for a long book, a few groups at a time; false once another book is opened.
async function buildTxtTOCInSlices(load, chapters) {
  const list = document.getElementById('toc-list');
  if (!list) return true;
  const rows = contentsRows(chapters, state.txtPages);
  list.replaceChildren();
  let rowHeight = ROW_HEIGHT_GUESS_PX;
  for (let at = 0; at < rows.length; at += CONTENTS_GROUP_ROWS) {
    if (at > 0 && at % CONTENTS_ROWS_PER_SLICE === 0) {
      await yieldToPage();
      if (!load?.isCurrent()) return false;
    }
    rowHeight = appendContentsGroup(list, rows, at, rowHeight, contentsRow);
  }
  return true;
}

// The analysis of the book; its failure leaves the book open without one.
export async function runAnalysis() {
  try {
    await window.runNLP?.();
  } catch (failure) {
    console.error('NLP analysis failed:', failure);
  }
}

// What every text-page load does once its first page is on screen: the analysis starts (it waits
// its own delay, then runs mostly in its worker, while the book can already be read), then the
// status, the marks, the save prompt and the resume step. The status line's word count is made
// first, in pieces between which the page answers (in one go, a long book's held the page for
// half a second). The save prompt also waits for the analysis, so that a book saved from it is
// filed with its word count.
export async function endTextLoad(load) {
  const analysis = runAnalysis();
  await prepareWordCount(yieldToPage, () => load?.isCurrent() ?? true);
  if (load && !load.isCurrent()) return;
  tryFeature('updateStatus');
  tryFeature('updateMenuState');
  tryFeature('restoreHighlights');
  offerToLibrary(load, [analysis]);
  resumeLoad(load);
}

// The end of every text-page load: the first page, then what follows it (endTextLoad). Answers false
// when another book has been opened meanwhile.
// `thenEnd: false` leaves that to the caller.
export async function showFirstTextPage(load, percent, { thenEnd = true } = {}) {
  setLoadMsg('Rendering\u2026', percent);
  hideLoading();
  await nextFrame();
  await nextFrame();
  if (!load?.isCurrent()) return false;
  renderTxtPage(1);
  if (thenEnd) endTextLoad(load);
  return true;
}

// The text taken as the open book's, its first pages cut (and the title it names or its first line
// gives); answers its page cutter. The text of a book's start (`partial`) is never all its pages.
function takeText(rawText, named, { partial = false } = {}) {
  const text = normalizeLineBreaks(rawText);
  state.fullText = text;
  state._cachedWordCount = null;
  state.chapterTexts = [];
  const title = named || guessTitle(text);
  if (title) setBookTitle(title);
  const cutter = textPageCutter(text);
  takePages(cutter.pages, cutter.cut(FIRST_PAGES) && !partial);
  return cutter;
}

// Shows page 1 of the start of a book's text (`opening`) while the rest of the book is read, the
// page count "…" until loadTXT(…, { opened: true }) is given the whole text. Answers false when
// another book has been opened meanwhile.
export async function showTextOpening(load, opening, { title = '' } = {}) {
  setLoadMsg('Parsing text\u2026', 30);
  showReaderMode('txt');
  takeText(opening, title, { partial: true });
  state.currentPage = 1;
  if (!(await showFirstTextPage(load, 90, { thenEnd: false }))) return false;
  await afterNextPaint();
  return load?.isCurrent() ?? false;
}

// Shows a whole text as text pages; state.fileType ("txt", "mobi" or "fb2") stays as it is. A book
// that names its own title (`title`, from its metadata) keeps it; otherwise the first line may. A
// book with its own contents (`contents`, see textChapters) has its chapters from them.
// Page 1 is shown as soon as the first pages are cut (`opened`: it is on screen already, from
// showTextOpening, and the page shown is drawn again only if the whole text cuts it otherwise); the
// other pages, the chapters and the contents list follow in slices, and the rest of the load once
// they are all known.
export async function loadTXT(rawText, { title: named = '', contents = [], opened = false } = {}) {
  const load = currentLoad();
  try {
    const shownBefore = opened ? state.txtPages : [];
    if (!opened) {
      setLoadMsg('Parsing text\u2026', 30);
      showReaderMode('txt');
    }
    const cutter = takeText(rawText, named);
    const text = state.fullText;
    if (opened) {
      const at = state.currentPage;
      if (at > cutter.pages.length || cutter.pages[at - 1].text !== shownBefore[at - 1]?.text) renderTxtPage(at);
    } else {
      state.currentPage = 1;
      if (!(await showFirstTextPage(load, 90, { thenEnd: false }))) return;
      await afterNextPaint();
    }

    if (!(await inSlices(load, () => {
      const done = cutter.cut(PAGES_PER_STEP);
      state.totalPages = cutter.pages.length;
      return done;
    }))) return;
    const chapterSteps = textChapterSteps(text, contents);
    let chapters = null;
    if (!(await inSlices(load, () => {
      const step = chapterSteps.next();
      if (step.done) chapters = step.value;
      return step.done;
    }))) return;
    state.chapterTexts = chapters;
    takePages(cutter.pages, true);
    refreshPageBar();
    if (!(await buildTxtTOCInSlices(load, chapters))) return;
    tryFeature('renderMarginMarks');
    endTextLoad(load);
  } catch (failure) {
    console.error('Error reading TXT:', failure);
    failLoad(load, `Error reading TXT: ${sanitizeErrMsg(failure)}`);
  }
}

// The shown page's bar, once the book's page count is known.
function refreshPageBar() {
  const shown = viewer();
  const bar = shown?.querySelector('.txt-pg-nav');
  if (!bar) return;
  bar.replaceWith(pageBar(state.currentPage, state.txtPages.length));
  markBuilt(shown, pageKey(state.currentPage));
  prepareAround(state.currentPage);
}

const guarded = viewer();
if (guarded) guardPageLinks(guarded);

Object.assign(window, { loadTXT, paginateTxt, renderTxtPage, buildTxtTOC });
