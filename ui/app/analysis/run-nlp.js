// The analysis of the open book: runs after every load and on request, leaves its result in
// state.nlp and the word maps in state, then has the analysis panel and the status line redrawn.

import { createAnalysisRunner } from '../../lib/analysis/analysis-run.js';
import { yieldNow } from '../../lib/analysis/yield-now.js';
import { nextTask } from '../chrome/yield-to-page.js';
import { getCachedTokens, prepareCachedTokens } from '../chrome/book-tokens.js';
import { tryFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';

export const runNLP = createAnalysisRunner({
  state,
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  yieldNow,
  // The whole book's tokens, shared with the word count, made here in pieces so that a long book
  // never blocks the page when the status line asks for the count.
  beforeSteps: (isCurrent) => prepareCachedTokens(nextTask, isCurrent),
  wholeTextTokens: getCachedTokens,
  render() {
    tryFeature('updateAnalysisPanel');
    tryFeature('updateStatusNLP');
  },
});

Object.assign(window, { runNLP });
