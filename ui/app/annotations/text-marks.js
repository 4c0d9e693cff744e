// Stored highlights and search hits painted into text pages and PDF text layers, with mark.js:
// each occurrence of the text, as one phrase across element boundaries, any case and accents.

import { highlightsForPage } from '../../lib/annotations/page-highlights.js';
import { callFeature } from '../chrome/features.js';
import { isLaidOutAhead } from '../reader/text-pages-ahead.js';
import { marksHeld } from './marks-hold.js';
import { MARK_TITLE, PAINT_SLICE_MS, paintAnchoredHighlight, showNoteOf } from './mark-painting.js';
import { state } from '../chrome/state-record.js';
import { yieldToPage } from '../chrome/yield-to-page.js';

export const MARK_OPTIONS = Object.freeze({
  element: 'mark',
  separateWordSearch: false,
  acrossElements: true,
  diacritics: true,
  caseSensitive: false,
});
const SEARCH_STYLE = 'background:rgba(184,134,11,0.3);border-radius:2px';

export function markerOf(container) {
  return typeof window.Mark === 'function' ? new window.Mark(container) : null;
}

function paintHighlight(marker, highlight) {
  const style = callFeature('buildMarkCSS', highlight.color || 'yellow', false) ?? '';
  try {
    marker.mark(highlight.text, {
      ...MARK_OPTIONS,
      className: 'orvel-hl',
      each(mark) {
        mark.dataset.orvelHl = String(highlight.id);
        if (style) mark.style.cssText = style;
        mark.title = MARK_TITLE;
        mark.addEventListener('click', (event) => {
          event.stopPropagation();
          showNoteOf(highlight.id);
        });
      },
    });
  } catch (failure) {
    console.warn('a highlight could not be painted:', failure);
  }
}

// container → the painting under way in it; a later one (the page painted again) ends it.
const paintings = new WeakMap();

function paintInSlices(container, marker, candidates) {
  const painting = { content: container.firstElementChild };
  paintings.set(container, painting);
  let next = 0;
  // Each slice paints on the page as it stands then; a page turned or painted again meanwhile ends it
  // (a text page turned from may stay, hidden, as a page laid out ahead).
  const slice = () => {
    if (paintings.get(container) !== painting || container.firstElementChild !== painting.content || !container.isConnected
      || isLaidOutAhead(container)) return;
    const until = performance.now() + PAINT_SLICE_MS;
    while (next < candidates.length) {
      const highlight = candidates[next];
      next += 1;
      // A highlight that knows which occurrence the reader selected is painted there alone.
      if (!paintAnchoredHighlight(container, highlight)) paintHighlight(marker, highlight);
      if (next < candidates.length && performance.now() >= until) {
        yieldToPage().then(slice);
        return;
      }
    }
    paintings.delete(container);
  };
  slice();
}

// Paints the open book's stored highlights of page `pageNum` into `container` (a text-page viewer
// or a PDF text layer), replacing the highlight marks it had; search marks stay. While the book
// loads, nothing: the load's end paints every drawn page once.
export function applyTxtHighlights(container, pageNum) {
  if (!container || marksHeld()) return;
  const candidates = highlightsForPage(state.highlights, callFeature('getCurrentBookKey') ?? null, pageNum);
  // A page without highlights, which has no marks to clear, is left untouched: walking its text
  // for nothing was a good share of every page turn.
  if (candidates.length === 0 && !container.querySelector('mark.orvel-hl')) return;
  const marker = markerOf(container);
  if (!marker) return;
  const paint = () => paintInSlices(container, marker, candidates);
  try {
    marker.unmark({ className: 'orvel-hl', done: paint });
  } catch {
    paint();
  }
}

// Marks every occurrence of a search in a page (the text viewer, an EPUB document's body), in place
// of the marks of the last one; settles once the marks are painted (false when none could be).
export function markSearchHits(container, query) {
  const marker = query && container ? markerOf(container) : null;
  if (!marker) return Promise.resolve(false);
  return new Promise((resolve) => {
    marker.unmark({
      className: 'orvel-search',
      done: () => {
        try {
          marker.mark(query, {
            ...MARK_OPTIONS,
            className: 'orvel-search',
            each(mark) {
              mark.style.cssText = SEARCH_STYLE;
            },
            done: () => resolve(true),
          });
        } catch {
          resolve(false);
        }
      },
    });
  });
}

// Marks every occurrence of the active search in the text viewer.
export function highlightSearchInTxt(query) {
  return markSearchHits(document.getElementById('txt-viewer'), query);
}

Object.assign(window, { applyTxtHighlights, highlightSearchInTxt });
