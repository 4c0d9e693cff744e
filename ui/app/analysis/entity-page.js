// The entity page: how often and where one named entity is mentioned, how the mentions spread over
// the book, which entities share its sentences, and every mention with its place.

import { entityPageOf } from '../../lib/analysis/book-views.js';
import { callFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { markedSentence } from './book-view-rows.js';
import { cssVar, drawSparkline } from './charts.js';
import { make, muted, setText } from './panel-elements.js';

function renderSpread(spread) {
  const canvas = document.getElementById('ep-spark');
  if (!canvas) return;
  canvas.getContext('2d')?.clearRect(0, 0, canvas.width, canvas.height);
  canvas.hidden = spread.length < 2;
  if (spread.length > 1) drawSparkline(canvas, spread, cssVar('--gold', '#b8860b'));
}

function renderChips(cooccurring) {
  const list = document.getElementById('ep-cooc');
  if (!list) return;
  if (!cooccurring.length) {
    list.replaceChildren(muted('No co-occurring entities found', 'panel-note ep-cooc-none'));
    return;
  }
  list.replaceChildren(...cooccurring.map(({ name, title }) => {
    const chip = make('button', 'ep-cooc-chip', name);
    chip.type = 'button';
    chip.title = title;
    chip.addEventListener('click', () => openEntityPage(name));
    return chip;
  }));
}

function renderMentions(view) {
  const list = document.getElementById('ep-mentions');
  if (!list) return;
  if (!view.mentions.length) {
    list.replaceChildren(muted('No mentions found'));
    return;
  }
  list.replaceChildren(...view.mentions.map((mention) => {
    const row = make('div', 'ep-mention');
    row.append(make('span', 'ep-mention-loc', mention.location.label), markedSentence('ep-mention-text', mention.text, view.markPattern));
    row.addEventListener('click', () => {
      if (mention.location.page) callFeature('goToPage', mention.location.page);
      closeEntityPage();
    });
    return row;
  }));
}

export function openEntityPage(name) {
  if (!state.nlp || !state.fullText || !name) return;
  const view = entityPageOf(state.fullText, state.nlp.entities ?? [], name, {
    chapterCount: state.chapterTexts?.length ?? 0, totalPages: state.totalPages,
  });
  document.getElementById('entity-page')?.classList.add('open');
  setText('ep-name', view.name);
  setText('ep-type', view.type);
  setText('ep-meta', view.meta);
  renderSpread(view.spread);
  renderChips(view.cooccurring);
  renderMentions(view);
  document.querySelector('#entity-page .ep-panel')?.scrollTo?.(0, 0);
}

export function closeEntityPage() {
  document.getElementById('entity-page')?.classList.remove('open');
}

Object.assign(window, { openEntityPage, closeEntityPage });
