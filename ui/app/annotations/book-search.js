// Searching the open book as the reader types: the search box, the list of hits by page (by
// chapter in an EPUB), and the hit marks in rendered PDF text layers (the text viewer's are painted
// by highlightSearchInTxt, an EPUB section's and a markup page's by search-hit-jump).

import { contextPieces, lowerCaseIndex, pageFinder, resultCountText, searchIndex, sectionOfOffset } from '../../lib/annotations/book-search.js';
import { isTextPageType } from '../../lib/library/book-types.js';
import { callFeature, tryFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { epubDocuments } from '../reader/epub-rendition.js';
import { MARK_OPTIONS, markerOf } from './text-marks.js';
import { showHitInEpub, showHitInPage } from './search-hit-jump.js';

const SEARCH_CLASS = 'orvel-search';
const FOCUS_DELAY_MS = 30;
const PDF_PAINT_DELAY_MS = 30;
const TXT_MARK_DELAY_MS = 100;
const PDF_TURN_PAINT_DELAY_MS = 300;
const PDF_LAYERS = '.pdf-page-wrap .textLayer';

// The lower-cased text of the book last searched: made once per text, not at each keystroke.
let bookIndex = null;

function indexOfBook() {
  if (bookIndex?.text !== state.fullText) bookIndex = lowerCaseIndex(state.fullText);
  return bookIndex;
}

const byId = (id) => document.getElementById(id);

export function openSearch() {
  const box = byId('search-box');
  if (!box) return;
  box.style.display = 'flex';
  setTimeout(() => {
    const input = byId('search-input');
    input?.focus();
    input?.select();
  }, FOCUS_DELAY_MS);
}

// One painting of marks waits at a time: with a hit just clicked and a new query typed right after,
// the old query's marks, painted late, would otherwise cover the new one's.
let pendingMarks = null;
function markLater(paint, delayMs) {
  clearTimeout(pendingMarks);
  pendingMarks = setTimeout(paint, delayMs);
}

export function closeSearch() {
  const box = byId('search-box');
  if (box) box.style.display = 'none';
  const list = byId('search-results');
  if (list) {
    list.style.display = 'none';
    list.replaceChildren();
  }
  const input = byId('search-input');
  if (input) input.value = '';
  const count = byId('search-count');
  if (count) count.textContent = '';
  state._lastSearch = null;
  clearTimeout(pendingMarks);
  clearPDFSearchHighlights();
  const viewer = byId('txt-viewer');
  if (viewer) clearSearchMarks(viewer);
  clearEpubSearchMarks();
}

// An EPUB section is marked when one of its hits is clicked; the marks go with the query.
function clearEpubSearchMarks() {
  for (const doc of epubDocuments()) {
    if (doc.body) clearSearchMarks(doc.body);
  }
}

function pageOfHits() {
  return pageFinder({
    pdfPageOffsets: state.fileType === 'pdf' ? state.pdfPageOffsets : null,
    txtPageCount: state.txtPages?.length ?? 0,
    textLength: state.fullText.length,
  });
}

// An empty query or a book without text leaves the last results, count and marks as they are.
export function doSearch(queryArg) {
  const source = queryArg === undefined || queryArg === null ? byId('search-input')?.value ?? '' : String(queryArg);
  const query = source.trim();
  if (!query || !state.fullText) return;
  state._lastSearch = query;
  const hits = searchIndex(indexOfBook(), query, pageOfHits());
  if (state.fileType === 'epub') {
    clearEpubSearchMarks();
    for (const hit of hits) hit.section = sectionOfOffset(state.epubSections, hit.pos);
  }
  renderSearchResults(hits, query);
}

export function searchForWord(word) {
  const input = byId('search-input');
  if (input) input.value = String(word ?? '');
  openSearch();
  doSearch(word);
}

const MARKUP_TYPES = new Set(['html', 'md']);

function showHit(show, hit) {
  clearTimeout(pendingMarks);
  show(hit).catch((failure) => console.warn('showing a search hit failed:', failure));
}

function goToHit(hit) {
  if (state.fileType === 'epub' && hit.section) {
    showHit(showHitInEpub, hit);
    return;
  }
  if (MARKUP_TYPES.has(state.fileType)) {
    showHit(showHitInPage, hit);
    return;
  }
  if (hit.approxPage === null || hit.approxPage === undefined) return;
  if (isTextPageType(state.fileType) && state.txtPages?.length) {
    tryFeature('renderTxtPage', hit.approxPage);
    markLater(() => tryFeature('highlightSearchInTxt', hit.query), TXT_MARK_DELAY_MS);
  } else if (state.fileType === 'pdf' && state.pdfDoc) {
    callFeature('goToPage', hit.approxPage);
    markLater(() => paintPDFSearchHighlights(hit.query), PDF_TURN_PAINT_DELAY_MS);
  }
}

// The context's matches are found in its raw text and every piece goes in as text.
function contextElement(ctx, query) {
  const element = document.createElement('div');
  element.className = 'search-result-ctx';
  element.append('\u2026');
  for (const piece of contextPieces(ctx, query)) {
    if (piece.match) {
      const mark = document.createElement('mark');
      mark.textContent = piece.text;
      element.append(mark);
    } else {
      element.append(piece.text);
    }
  }
  element.append('\u2026');
  return element;
}

function resultRow(hit, number, query) {
  const row = document.createElement('div');
  row.className = 'search-result';
  const place = document.createElement('div');
  place.className = 'search-result-pg';
  place.textContent = hit.approxPage ? `Page ~${hit.approxPage}` : hit.section?.label ?? `Result ${number}`;
  row.append(place, contextElement(hit.ctx, query));
  row.addEventListener('click', () => goToHit(hit));
  return row;
}

export function renderSearchResults(results, query) {
  const count = byId('search-count');
  if (count) count.textContent = resultCountText(results.length);
  const list = byId('search-results');
  if (list) {
    list.replaceChildren(...results.map((hit, i) => resultRow(hit, i + 1, query)));
    list.style.display = results.length ? 'block' : 'none';
  }
  if (state.fileType === 'pdf') markLater(() => paintPDFSearchHighlights(query), PDF_PAINT_DELAY_MS);
}

// Each layer first loses the last query's marks, then takes the new one's.
export function paintPDFSearchHighlights(query) {
  if (typeof window.Mark !== 'function' || !query) return;
  for (const layer of document.querySelectorAll(PDF_LAYERS)) {
    try {
      const marker = markerOf(layer);
      marker.unmark({
        className: SEARCH_CLASS,
        done: () => {
          try {
            marker.mark(query, { ...MARK_OPTIONS, className: SEARCH_CLASS });
          } catch {
            // A layer that cannot be marked keeps its text readable.
          }
        },
      });
    } catch {
      // As above: one layer's failure leaves the others marked.
    }
  }
}

// The hits are unwrapped with their children kept, so that a highlight mark inside a hit (or around
// one) stays whole: a hit replaced by its bare text would take the highlight marks in it along.
function clearSearchMarks(root) {
  try {
    // mark.js walks every text of the root even where it has nothing to take away (a quarter of a
    // second in a page of 50,000 elements).
    if (!root.querySelector(`mark.${SEARCH_CLASS}`)) return;
    markerOf(root)?.unmark({ className: SEARCH_CLASS });
  } catch {
    // A layer gone meanwhile.
  }
}

export function clearPDFSearchHighlights() {
  for (const layer of document.querySelectorAll(PDF_LAYERS)) clearSearchMarks(layer);
}

Object.assign(window, { openSearch, closeSearch, doSearch, searchForWord, renderSearchResults, paintPDFSearchHighlights, clearPDFSearchHighlights });
