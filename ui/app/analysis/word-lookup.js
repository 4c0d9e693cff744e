// The word look-up: a small tooltip with one word's figures (count, rank, lemma, where it first and
// last occurred before the reading position, and its density over the book), opened by a
// double-click on a word or by the selection toolbar's "Lookup". Both clean the word the same way.

import { lemmatize } from '../../lib/analysis/lemmatize.js';
import { getPOS } from '../../lib/analysis/parts-of-speech.js';
import { FALLBACK_GOLD, cleanWord, occurrenceFigures, tooltipPlace } from '../../lib/analysis/panel-figures.js';
import { epubDocuments } from '../reader/epub-rendition.js';
import { callFeature, tryFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { cssVar } from './charts.js';
import { setText } from './panel-elements.js';

const SPARK_WIDTH = 120;
const SPARK_HEIGHT = 16;

// A location link: goes to its page (when it has one) and closes the tooltip.
function setLink(id, location, { color }) {
  const link = document.getElementById(id);
  if (!link) return;
  link.textContent = location ? location.label : '\u2014';
  link.style.color = color;
  link.onclick = location
    ? () => {
      if (location.page) callFeature('goToPage', location.page);
      hideWordTooltip();
    }
    : null;
}

function drawDensity(canvas, counts, positionShare) {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = SPARK_WIDTH * ratio;
  canvas.height = SPARK_HEIGHT * ratio;
  canvas.style.width = `${SPARK_WIDTH}px`;
  canvas.style.height = `${SPARK_HEIGHT}px`;
  const context = canvas.getContext('2d');
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, SPARK_WIDTH, SPARK_HEIGHT);
  const most = Math.max(...counts, 1);
  context.strokeStyle = cssVar('--gold', FALLBACK_GOLD);
  context.lineWidth = 1;
  context.beginPath();
  counts.forEach((count, i) => {
    const x = (i / (counts.length - 1)) * SPARK_WIDTH;
    const y = SPARK_HEIGHT - (count / most) * (SPARK_HEIGHT - 2) - 1;
    if (i) context.lineTo(x, y);
    else context.moveTo(x, y);
  });
  context.stroke();
  context.strokeStyle = cssVar('--rose');
  context.lineWidth = 1.5;
  context.beginPath();
  context.moveTo(positionShare * SPARK_WIDTH, 0);
  context.lineTo(positionShare * SPARK_WIDTH, SPARK_HEIGHT);
  context.stroke();
}

function fillOccurrences(lemma) {
  const occurrenceRow = document.getElementById('wt-occ-row');
  const densityRow = document.getElementById('wt-spark-row');
  const figures = state.fullText ? occurrenceFigures(state.fullText, lemma, state) : null;
  if (occurrenceRow) occurrenceRow.style.display = figures ? 'flex' : 'none';
  if (densityRow) densityRow.style.display = figures ? 'flex' : 'none';
  if (!figures) return;
  setLink('wt-first', figures.first, { color: '' });
  setLink('wt-prev', figures.previous, { color: figures.previous ? 'var(--gold)' : 'var(--ink4)' });
  const canvas = document.getElementById('wt-spark');
  if (canvas) drawDensity(canvas, figures.density, figures.positionShare);
}

export function showWordTooltip(word, x, y) {
  const tooltip = document.getElementById('word-tooltip');
  const lemma = lemmatize(word);
  const map = state.wordFreqMap;
  const entry = map?.get(lemma) ?? map?.get(word);
  if (!tooltip || !entry) return;
  setText('wt-word', word);
  setText('wt-pos', `${getPOS(word)} \u00b7 lemma: ${lemma}`);
  setText('wt-freq', String(entry.count));
  const rank = state.wordRankMap?.get(lemma);
  setText('wt-rank', rank ? `#${rank}` : '#?');
  setText('wt-lemma', lemma);
  fillOccurrences(lemma);
  tooltip.classList.add('visible');
  const place = tooltipPlace(x, y, window.innerWidth, tooltip.offsetHeight);
  tooltip.style.left = `${place.left}px`;
  tooltip.style.top = `${place.top}px`;
}

export function hideWordTooltip() {
  document.getElementById('word-tooltip')?.classList.remove('visible');
}

// The selection's text and rectangle in window pixels: a selection inside an EPUB chapter's frame is
// measured in the frame, so the frame's own place is added.
function currentSelection() {
  const documents = state.fileType === 'epub' ? epubDocuments() : [];
  for (const doc of [...documents, document]) {
    const selection = doc.getSelection?.();
    if (!selection || selection.isCollapsed || !selection.rangeCount) continue;
    const box = selection.getRangeAt(0).getBoundingClientRect();
    const frame = doc === document ? { left: 0, top: 0 } : doc.defaultView?.frameElement?.getBoundingClientRect() ?? { left: 0, top: 0 };
    return { text: selection.toString(), left: box.left + frame.left, top: box.top + frame.top };
  }
  return null;
}

// The rule of both ways in: the word cleaned, then the tooltip's own choice of entry.
export function lookUpText(text, x, y) {
  const word = cleanWord(text);
  if (word) showWordTooltip(word, x, y);
}

export function lookupWord() {
  const selection = currentSelection();
  if (selection?.text.trim()) lookUpText(selection.text, selection.left, selection.top);
  tryFeature('hideSelToolbar');
}

Object.assign(window, { showWordTooltip, hideWordTooltip, lookupWord, lookUpText });
