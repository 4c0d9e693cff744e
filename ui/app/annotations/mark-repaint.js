// Painting the open view again: every PDF page, text page or EPUB section already drawn gets the open
// book's highlights (and the active search's hits) once more. A new record asks for it, and so does
// every change of the book's key while it is open: the key (content hash, else library id, else the
// file's book id) chooses which records are the book's, and it often settles only after the first
// page is drawn. A page drawn under an earlier key would otherwise keep none of the records made
// under the later one (the page a book reopens at would show no highlights), and the notes and
// bookmark lists would go on showing, and opening, the records of the book before.

import { highlightsForBook } from '../../lib/annotations/highlight-records.js';
import { isTextPageType } from '../../lib/library/book-types.js';
import { callFeature, tryFeature } from '../chrome/features.js';
import { epubDocuments } from '../reader/epub-rendition.js';
import { reapplyEpubHighlights, unwrapMarks } from './mark-painting.js';
import { marksHeld, releaseMarks } from './marks-hold.js';
import { state } from '../chrome/state-record.js';

const PDF_LAYERS = '.pdf-page-wrap .textLayer';

const openBookKey = () => callFeature('getCurrentBookKey') ?? null;

// EPUB painting only adds marks: those of records that are no longer the book's go first.
function repaintEpub() {
  const own = new Set(highlightsForBook(state.highlights, openBookKey()).map((record) => String(record.id)));
  for (const doc of epubDocuments()) {
    const stale = new Set([...doc.querySelectorAll('mark[data-orvel-hl]')]
      .map((mark) => mark.getAttribute('data-orvel-hl'))
      .filter((id) => !own.has(id)));
    for (const id of stale) unwrapMarks(doc, id);
  }
  reapplyEpubHighlights();
}

// Each painter replaces the highlight marks it painted before and leaves the search marks, and the
// other way round, so the two kinds can be painted again in either order.
export function repaintMarks() {
  const type = state.fileType;
  const query = state._lastSearch;
  try {
    if (type === 'epub' && state.epubRendition) {
      repaintEpub();
    } else if (isTextPageType(type)) {
      const viewer = document.getElementById('txt-viewer');
      if (!viewer?.firstChild) return;
      tryFeature('applyTxtHighlights', viewer, state.currentPage);
      if (query) tryFeature('highlightSearchInTxt', query);
    } else if (type === 'pdf') {
      for (const layer of document.querySelectorAll(PDF_LAYERS)) {
        const page = Number.parseInt(layer.dataset.page, 10);
        if (Number.isFinite(page)) tryFeature('applyTxtHighlights', layer, page);
      }
      if (query) tryFeature('paintPDFSearchHighlights', query);
    }
  } catch (failure) {
    console.warn('repainting the marks failed:', failure);
  }
}

// The key the lists and marks were last drawn for.
let shownKey;
let drawing = null;

// The lists, the margin marks and the drawn pages' marks, once however often asked within a task:
// the lists at once, the rest in a task of its own after `delayMs` (with a book's many thousand
// records, lists and marks together held the page past a frame).
function drawMarks(delayMs = 0) {
  tryFeature('renderNotesPanel');
  tryFeature('renderBookmarks');
  if (drawing !== null) clearTimeout(drawing);
  drawing = setTimeout(() => {
    drawing = null;
    tryFeature('renderMarginMarks');
    repaintMarks();
  }, delayMs);
}

// Called whenever a part of the open book's key may have changed: a book opening, its file read,
// its content hash or library id known, the book gone. A key that changed redraws the lists of the
// book's records and every drawn page's marks; while the book still loads, the lists are only
// emptied (nothing of the book before stays) and the load's end draws them.
export function followBookKey() {
  const key = openBookKey();
  if (key === shownKey) return;
  shownKey = key;
  if (!marksHeld()) {
    drawMarks();
    return;
  }
  document.getElementById('notes-list')?.replaceChildren();
  document.getElementById('bm-list')?.replaceChildren();
  tryFeature('renderMarginMarks');
}

// The end of a load: the lists and marks drawn once for the key then known, the marks after
// `delayMs` (the pages settle first).
export function showLoadedMarks(delayMs) {
  releaseMarks();
  shownKey = openBookKey();
  drawMarks(delayMs);
}

Object.assign(window, { repaintMarks, followBookKey });
