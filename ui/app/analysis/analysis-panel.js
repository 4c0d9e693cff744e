// The analysis panel's Overview, Words and Entities tabs, filled from state.nlp after every analysis,
// and the Re-run button. Everything taken from the book enters as text.

import { isAnalysable } from '../../lib/analysis/analyse-text.js';
import { entitiesForList, keywordShown, metricTexts, posBars } from '../../lib/analysis/panel-figures.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { tryFeature } from '../chrome/features.js';
import { notify } from '../chrome/notifications.js';
import { state } from '../chrome/state-record.js';
import { drawSparkline, renderChapterChart } from './charts.js';
import { make, muted, setText } from './panel-elements.js';
import { renderThemesPanel, resetThemesPanel } from './themes-panel.js';

const KEYWORD_ROWS = 50;
const RERUN_DELAY_MS = 50;

export function renderPOSChart() {
  const section = document.getElementById('mini-bar-section');
  if (!section || !state.nlp) return;
  const wrap = make('div', 'mini-chart-wrap');
  for (const { label, color, pct } of posBars(state.nlp.posCounts)) {
    const fill = make('div', 'mini-bar-fill');
    fill.style.width = `${pct}%`;
    fill.style.background = color;
    const track = make('div', 'mini-bar-track');
    track.append(fill);
    const row = make('div', 'mini-bar-row');
    row.append(make('span', 'mini-bar-label', label), track, make('span', 'mini-bar-pct', `${pct}%`));
    wrap.append(row);
  }
  section.replaceChildren(wrap);
}

export function renderKeywords() {
  const list = document.getElementById('kw-list');
  if (!list || !state.nlp) return;
  const chapters = state.chapterWordCounts ?? [];
  const rows = (state.nlp.topWords ?? []).slice(0, KEYWORD_ROWS).map(([word, entry], i) => {
    const pos = entry.pos === 'FUNC' ? 'OTHER' : entry.pos;
    const row = make('div', 'kw-item');
    row.dataset.word = word;
    row.dataset.pos = entry.pos;
    const spark = make('canvas', 'kw-sparkline');
    spark.width = 40;
    spark.height = 16;
    row.append(make('span', 'kw-rank', i + 1), make('span', 'kw-word', word), make('span', `kw-pos-badge pos-${pos}`, entry.pos), spark, make('span', 'kw-count', entry.count));
    row.addEventListener('click', () => tryFeature('showConcordance', word));
    const values = chapters.map((counts) => counts.get(word) ?? 0);
    return { row, spark, values };
  });
  list.replaceChildren(...rows.map(({ row }) => row));
  for (const { spark, values } of rows) drawSparkline(spark, values, Math.max(...values, 1));
  const field = document.getElementById('kw-filter');
  if (field?.value) filterKeywords(field.value);
}

// text: the filter field's text (the field's own when not given, as on a change of the choice).
export function filterKeywords(text) {
  const query = text ?? document.getElementById('kw-filter')?.value ?? '';
  const posWanted = document.getElementById('pos-filter')?.value ?? '';
  for (const row of document.querySelectorAll('#kw-list .kw-item')) {
    row.hidden = !keywordShown({ word: row.dataset.word, pos: row.dataset.pos }, query, posWanted);
  }
}

export function renderEntities() {
  const list = document.getElementById('ent-list');
  if (!list) return;
  const entities = state.nlp?.entities ?? [];
  if (!entities.length) {
    list.replaceChildren(muted('No entities detected. Try a longer text.'));
    return;
  }
  list.replaceChildren(...entitiesForList(entities).map((entity) => {
    const row = make('div', 'ent-item');
    row.append(make('span', `ent-type ent-${entity.type}`, entity.type), make('span', 'ent-name', entity.name), make('span', 'ent-count', `${entity.count}\u00d7`));
    row.addEventListener('click', () => tryFeature('openEntityPage', entity.name));
    return row;
  }));
}

export function updateAnalysisPanel() {
  const nlp = state.nlp;
  if (!nlp) return;
  const empty = document.getElementById('panel-empty');
  const content = document.getElementById('panel-content');
  if (empty) empty.hidden = true;
  if (content) content.hidden = false;
  for (const [id, text] of Object.entries(metricTexts(nlp))) setText(id, text);
  renderPOSChart();
  renderChapterChart();
  renderKeywords();
  renderEntities();
  renderThemesPanel();
}

// The status line has no fields of its own for these figures; they are written where it has them.
export function updateStatusNLP() {
  const nlp = state.nlp;
  if (!nlp) return;
  const fields = [['stat-ld', 'stat-ld-val', `${(nlp.ld * 100).toFixed(1)}%`], ['stat-ttr', 'stat-ttr-val', Number(nlp.ttr).toFixed(3)]];
  for (const [slot, field, text] of fields) {
    setText(field, text);
    const element = document.getElementById(slot);
    if (element && document.getElementById(field)) element.hidden = false;
  }
}

let rerunning = false;

function setSpinning(on) {
  const button = document.querySelector('.ptab-refresh-inline');
  if (!button) return;
  button.classList.toggle('spinning', on);
  button.setAttribute('aria-busy', String(on));
}

export async function refreshAnalysis() {
  if (rerunning) return;
  if (!state.fullText) {
    notify('Open a book first');
    return;
  }
  if (!isAnalysable(state.fullText)) {
    notify('Text too short to analyse');
    return;
  }
  rerunning = true;
  setSpinning(true);
  try {
    await new Promise((resolve) => setTimeout(resolve, RERUN_DELAY_MS));
    if (await window.runNLP()) notify('Analysis complete');
  } catch (failure) {
    console.error('NLP analysis failed:', failure);
    notify(`Analysis failed: ${sanitizeErrMsg(failure)}`);
  } finally {
    rerunning = false;
    setSpinning(false);
  }
}

// Opening another book returns the Themes tab to its first line.
const baseResetReader = window.resetReader;
if (typeof baseResetReader === 'function') {
  window.resetReader = (...args) => {
    resetThemesPanel();
    return baseResetReader(...args);
  };
}

// The chapter chart takes the panel's new width while the panel is open.
const panel = document.getElementById('panel');
if (panel && typeof ResizeObserver === 'function') {
  let frame = 0;
  new ResizeObserver(() => {
    if (!state.nlp || panel.classList.contains('collapsed') || frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      renderChapterChart();
    });
  }).observe(panel);
}

Object.assign(window, {
  updateAnalysisPanel, updateStatusNLP, renderPOSChart, renderKeywords, renderEntities, filterKeywords, refreshAnalysis,
});
