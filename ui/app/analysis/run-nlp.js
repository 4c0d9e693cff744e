// The analysis of the open book: runs after every load and on request, leaves its result in
// state.nlp and the word maps in state, then has the analysis panel and the status line redrawn.

import { isAnalysable } from '../../lib/analysis/analyse-text.js';
import { createAnalysisRunner } from '../../lib/analysis/analysis-run.js';
import { yieldNow } from '../../lib/analysis/yield-now.js';
import { nextTask } from '../chrome/yield-to-page.js';
import { getCachedTokens, prepareCachedTokens, prepareWordCount } from '../chrome/book-tokens.js';
import { tryFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { analyseInWorker, endAnalysisWorker, prepareAnalysisWorker } from './analysis-in-worker.js';

// The analysis reads the whole text's tokens only for a book without chapters; a book with chapters
// needs no more of them than the word count.
const hasChapters = () => Array.isArray(state.chapterTexts) && state.chapterTexts.length > 0;

const runAnalysis = createAnalysisRunner({
  state,
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  yieldNow,
  // The whole book's tokens (or for a book with chapters its word count alone), made here in pieces
  // so that a long book never blocks the page when the status line asks for the count.
  beforeSteps: (isCurrent) => (hasChapters() ? prepareWordCount(nextTask, isCurrent) : prepareCachedTokens(nextTask, isCurrent)),
  wholeTextTokens: () => (hasChapters() ? null : getCachedTokens()),
  analyseElsewhere: analyseInWorker,
  prepareElsewhere: prepareAnalysisWorker,
  warn: (failure) => console.warn('the analysis runs on the page, its worker failed:', failure),
  render() {
    tryFeature('updateAnalysisPanel');
    tryFeature('updateStatusNLP');
  },
});

// While a run is under way for a book that has no analysis yet, the panel says so in place of its
// invitation to open a book; the last run to end puts the invitation back.
const PANEL_EMPTY_TEXT = 'Open a book to see analysis';
const PANEL_BUSY_TEXT = 'Analysing\u2026';
let runsUnderWay = 0;

function showRunning(on) {
  const line = document.getElementById('panel-empty');
  if (line) line.textContent = on ? PANEL_BUSY_TEXT : PANEL_EMPTY_TEXT;
}

export async function runNLP() {
  if (!isAnalysable(state.fullText)) return runAnalysis();
  runsUnderWay += 1;
  showRunning(true);
  try {
    return await runAnalysis();
  } finally {
    runsUnderWay -= 1;
    if (runsUnderWay === 0) showRunning(false);
  }
}

// With no book open, no analysis is wanted: the worker goes, and the memory it holds with it.
const baseEmptyReader = window.emptyReader;
if (typeof baseEmptyReader === 'function') {
  window.emptyReader = (...args) => {
    endAnalysisWorker();
    return baseEmptyReader(...args);
  };
}

Object.assign(window, { runNLP });
