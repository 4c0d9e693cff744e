// The concordance: every sentence of the open book holding a word or its lemma, each with its
// approximate place; a click on one closes the view and turns to that place.

import { concordanceOf } from '../../lib/analysis/book-views.js';
import { callFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { markedSentence } from './book-view-rows.js';
import { make, muted, setText } from './panel-elements.js';

// Lets the view show "Searching…" before the whole book is scanned.
const SEARCH_DELAY_MS = 30;
let search = 0;

function goToOffset(row) {
  closeConcordance();
  if (row.location.page) {
    callFeature('goToPage', row.location.page);
    return;
  }
  const pages = state.txtPages?.length ?? 0;
  if (pages > 0) callFeature('renderTxtPage', Math.max(1, Math.round((row.offset / state.fullText.length) * pages)));
}

function showResults(view, found) {
  setText('conc-count', found.countText);
  setText('conc-meta', view.meta);
  const results = document.getElementById('conc-results');
  if (!results) return;
  if (!found.total) {
    results.replaceChildren(muted('No occurrences found'));
    return;
  }
  const rows = found.rows.map((row) => {
    const item = make('div', 'conc-item');
    item.append(make('span', 'conc-item-pg', row.location.label), markedSentence('conc-item-ctx', row.text, found.pattern));
    item.addEventListener('click', () => goToOffset(row));
    return item;
  });
  if (found.total > found.rows.length) rows.push(muted(`Showing ${found.rows.length} of ${found.total} occurrences`, 'panel-note panel-note-centred conc-more'));
  results.replaceChildren(...rows);
}

export function openConcordance(word) {
  const text = state.fullText;
  if (!word || !text) return;
  const view = concordanceOf(text, word, { hasLemma: (lemma) => Boolean(state.wordFreqMap?.has(lemma)), totalPages: state.totalPages });
  if (!view) return;
  setText('conc-word', view.clean);
  setText('conc-count', '');
  setText('conc-meta', '');
  document.getElementById('conc-results')?.replaceChildren(muted('Searching\u2026'));
  document.getElementById('concordance-modal')?.classList.add('open');
  search += 1;
  const mine = search;
  setTimeout(() => {
    // A later opening, or another book, has replaced this search.
    if (mine !== search || state.fullText !== text) return;
    showResults(view, view.find());
  }, SEARCH_DELAY_MS);
}

export function showConcordance(word) {
  openConcordance(word);
}

export function closeConcordance() {
  document.getElementById('concordance-modal')?.classList.remove('open');
}

Object.assign(window, { openConcordance, showConcordance, closeConcordance });
