// The Themes tab: the theme list, the focus areas, the sentiment arc with its summary and the noun
// phrases. Everything taken from the book enters as text.

import { sentimentSummary } from '../../lib/analysis/panel-figures.js';
import { tryFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { renderSentimentChart } from './charts.js';
import { make } from './panel-elements.js';

export const THEME_COLORS = Object.freeze([
  'var(--gold)', 'var(--teal)', 'var(--rose)', 'var(--blue)', 'var(--ink3)', 'var(--gold)', 'var(--teal)', 'var(--rose)',
]);
const NOUN_PHRASE_TAGS = 25;

function themeCluster(theme, i) {
  const color = THEME_COLORS[i % THEME_COLORS.length];
  const pct = Math.round(theme.strength * 100);
  const cluster = make('div', 'theme-cluster fadein');
  cluster.style.animationDelay = `${i * 0.05}s`;
  const dot = make('span', 'theme-dot');
  dot.style.background = color;
  const name = make('div', 'theme-cluster-name');
  name.append(dot, make('span', 'theme-cluster-title', theme.theme), make('span', 'theme-cluster-pct', `${pct}%`));
  const seeds = make('div', 'theme-cluster-words', theme.words.map(({ word, count }) => `${word}\u00d7${count}`).join(' \u00b7 '));
  const fill = make('div', 'theme-strength-fill');
  fill.style.width = `${pct}%`;
  fill.style.background = color;
  const bar = make('div', 'theme-strength');
  bar.append(fill);
  cluster.append(name, seeds, bar);
  const first = theme.words[0]?.word;
  cluster.addEventListener('click', () => first && tryFeature('searchForWord', first));
  return cluster;
}

function renderThemeList(themes) {
  const list = document.getElementById('theme-clusters');
  if (!list) return;
  list.replaceChildren(make('span', 'wink-badge', 'heuristic engine'));
  if (!themes.length) list.append(make('p', 'panel-note', 'No dominant themes detected'));
  else themes.forEach((theme, i) => list.append(themeCluster(theme, i)));
}

function renderFocusAreas(areas) {
  const list = document.getElementById('focus-areas');
  if (!list) return;
  if (!areas.length) {
    list.replaceChildren(make('p', 'panel-note', 'No focus data'));
    return;
  }
  list.replaceChildren(...areas.map((area) => {
    const bar = make('div', 'focus-bar');
    bar.style.width = `${area.pct}%`;
    bar.style.background = area.color;
    const wrap = make('div', 'focus-bar-wrap');
    wrap.append(bar);
    const row = make('div', 'focus-item');
    row.append(make('span', 'focus-label', area.domain), wrap, make('span', 'focus-pct', `${area.pct}%`));
    return row;
  }));
}

function renderSentimentSummary(arc) {
  const line = document.getElementById('sentiment-summary');
  if (!line) return;
  const summary = sentimentSummary(arc);
  if (!summary) {
    line.replaceChildren();
    return;
  }
  line.replaceChildren(
    'Overall tone is ', make('strong', '', summary.tone),
    '. Most positive section: ', make('em', '', summary.peak),
    '. Most negative: ', make('em', '', summary.trough), '.',
  );
}

function renderNounPhrases(phrases) {
  const list = document.getElementById('noun-phrases');
  if (!list) return;
  if (!phrases.length) {
    list.replaceChildren(make('p', 'panel-note', 'No noun phrases detected'));
    return;
  }
  list.replaceChildren(...phrases.slice(0, NOUN_PHRASE_TAGS).map(({ phrase, count }) => {
    const tag = make('button', 'np-tag', `${phrase} \u00d7${count}`);
    tag.type = 'button';
    tag.addEventListener('click', () => tryFeature('searchForWord', phrase));
    return tag;
  }));
}

export function renderThemesPanel() {
  const nlp = state.nlp;
  if (!nlp) return;
  const loading = document.getElementById('themes-loading');
  const content = document.getElementById('themes-content');
  if (loading) loading.hidden = true;
  if (content) content.hidden = false;
  renderThemeList(nlp.themes ?? []);
  renderFocusAreas(nlp.focusAreas ?? []);
  renderSentimentChart();
  renderSentimentSummary(nlp.sentimentArc ?? []);
  renderNounPhrases(nlp.nounPhrases ?? []);
}

// A new book shows no themes of the one before.
export function resetThemesPanel() {
  const loading = document.getElementById('themes-loading');
  const content = document.getElementById('themes-content');
  if (loading) loading.hidden = false;
  if (content) content.hidden = true;
}

Object.assign(window, { THEME_COLORS, renderThemesPanel });
