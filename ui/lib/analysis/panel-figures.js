// The analysis panel's texts and figures, worked out from an analysis result without a page: the
// cards, the part-of-speech bars, the tone summary, the keyword filter, the entity order, the word
// look-up's occurrences and the tooltip's place.

import { escRegex } from './esc-regex.js';

export const FALLBACK_GOLD = '#b8860b';
export const ENTITY_TYPE_ORDER = Object.freeze(['PERSON', 'ORG', 'PLACE', 'OTHER']);
export const ENTITY_LIST_MAX = 40;
export const POS_BARS = Object.freeze([
  ['Nouns', 'NOUN', 'var(--blue)'], ['Verbs', 'VERB', 'var(--teal)'], ['Adjectives', 'ADJ', 'var(--rose)'],
  ['Adverbs', 'ADV', 'var(--gold)'], ['Function', 'FUNC', 'var(--ink4)'],
]);
const TOOLTIP_OFFSET_X = 60;
const TOOLTIP_RIGHT_ROOM = 270;
const TOOLTIP_MARGIN = 8;
const DENSITY_PARTS = 12;

export function easeBand(ease) {
  if (ease >= 70) return 'Easy read';
  if (ease >= 50) return 'Standard';
  if (ease >= 30) return 'Difficult';
  return 'Very difficult';
}

// Card value id to its text.
export function metricTexts(nlp, locale = undefined) {
  const grouped = (n) => Number(n ?? 0).toLocaleString(locale);
  return {
    'm-words': grouped(nlp.totalTokens),
    'm-unique': grouped(nlp.uniqueWords),
    'm-sents': grouped(nlp.sentences),
    'm-avgsl': String(nlp.avgSentLen),
    'm-grade': Number(nlp.fkGrade).toFixed(1),
    'm-ease': `${easeBand(nlp.fleschEase)} (${nlp.fleschEase})`,
    'm-ld': `${(nlp.ld * 100).toFixed(1)}%`,
    'm-ttr': Number(nlp.ttr).toFixed(3),
    'm-hapax': grouped(nlp.hapax),
  };
}

export function posBars(posCounts = {}) {
  const total = POS_BARS.reduce((sum, [, key]) => sum + (posCounts[key] ?? 0), 0);
  return POS_BARS.map(([label, key, color]) => ({
    label, color, pct: total ? Math.round(((posCounts[key] ?? 0) / total) * 100) : 0,
  }));
}

// The tone and the most positive and most negative entries; on equal scores the later entry wins.
export function sentimentSummary(arc) {
  if (!arc?.length) return null;
  let peak = arc[0];
  let trough = arc[0];
  for (const entry of arc) {
    if (entry.score >= peak.score) peak = entry;
    if (entry.score <= trough.score) trough = entry;
  }
  const average = arc.reduce((sum, entry) => sum + entry.score, 0) / arc.length;
  let tone = 'tonally balanced';
  if (average > 0.15) tone = 'generally positive';
  else if (average < -0.15) tone = 'predominantly dark';
  return { tone, peak: peak.title, trough: trough.title };
}

export function keywordShown({ word, pos }, text, posWanted) {
  const query = String(text ?? '').toLowerCase().trim();
  return (!query || word.includes(query)) && (!posWanted || pos === posWanted);
}

export function entitiesForList(entities = []) {
  const rank = (type) => {
    const at = ENTITY_TYPE_ORDER.indexOf(type);
    return at < 0 ? ENTITY_TYPE_ORDER.length : at;
  };
  return [...entities].sort((a, b) => rank(a.type) - rank(b.type) || b.count - a.count).slice(0, ENTITY_LIST_MAX);
}

// A colour of the bar sparkline as #rrggbb, so that the appended alpha makes a valid colour.
export function sparkBarColor(value) {
  const color = String(value ?? '').trim();
  if (/^#[0-9a-f]{6}$/i.test(color)) return color;
  if (/^#[0-9a-f]{3}$/i.test(color)) return `#${[...color.slice(1)].map((digit) => digit + digit).join('')}`;
  return FALLBACK_GOLD;
}

export function tooltipPlace(x, y, windowWidth, height) {
  return {
    left: Math.max(TOOLTIP_MARGIN, Math.min(x - TOOLTIP_OFFSET_X, windowWidth - TOOLTIP_RIGHT_ROOM)),
    top: Math.max(TOOLTIP_MARGIN, y - height - TOOLTIP_MARGIN),
  };
}

// A word as the look-up and the concordance take it: lower case, letters a to z (and, when asked,
// the apostrophe) only.
export function cleanWord(word, { apostrophe = false } = {}) {
  return String(word ?? '').trim().toLowerCase().replace(apostrophe ? /[^a-z']/g : /[^a-z]/g, '');
}

export function wholeWordPattern(word, flags = 'gi') {
  return new RegExp(`\\b${escRegex(word)}\\b`, flags);
}

// Where a text offset lies: its page when the book has a page count, and the label ("p. 5" with
// `spaced`, "p.5" without; "50%" without a page count).
export function locationOf(offset, total, totalPages, { spaced = false } = {}) {
  const share = total > 0 ? offset / total : 0;
  if (totalPages > 0) {
    const page = Math.max(1, Math.round(share * totalPages));
    return { page, label: `p.${spaced ? ' ' : ''}${page}` };
  }
  return { page: null, label: `${Math.round(share * 100)}%` };
}

// The look-up's figures of a word's occurrences in the whole text: the offsets' first and previous
// locations (before the reading position) and the density over twelve parts.
export function occurrenceFigures(text, lemma, { currentPage, totalPages }) {
  const offsets = [...text.matchAll(wholeWordPattern(lemma))].map((match) => match.index);
  if (!offsets.length) return null;
  const total = text.length;
  const position = currentPage > 1 && totalPages > 0 ? ((currentPage - 1) / totalPages) * total : 0;
  const before = offsets.filter((offset) => offset < position);
  const density = Array(DENSITY_PARTS).fill(0);
  for (const offset of offsets) density[Math.min(DENSITY_PARTS - 1, Math.floor((offset / total) * DENSITY_PARTS))] += 1;
  return {
    first: locationOf(offsets[0], total, totalPages),
    previous: before.length ? locationOf(before[before.length - 1], total, totalPages) : null,
    density,
    positionShare: total ? position / total : 0,
  };
}

// A sentence as pieces of text, the matches of `pattern` marked: each piece is escaped by whoever
// places it, so an entity within markup-like text never marks inside an escape.
export function markedPieces(sentence, pattern) {
  const pieces = [];
  let at = 0;
  for (const match of sentence.matchAll(pattern)) {
    if (match[0] === '') continue;
    if (match.index > at) pieces.push({ text: sentence.slice(at, match.index), marked: false });
    pieces.push({ text: match[0], marked: true });
    at = match.index + match[0].length;
  }
  if (at < sentence.length) pieces.push({ text: sentence.slice(at), marked: false });
  return pieces;
}
