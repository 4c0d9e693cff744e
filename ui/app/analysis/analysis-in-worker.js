// The analysis of a book's text in a worker, with the same code the page would run. The worker is
// made once (while the analysis waits to start) and kept between analyses, so that each finds it
// started and its code compiled; one that fails, does not start in time or is busy with an overtaken
// analysis is ended, and the next analysis makes another. A worker that cannot be made leaves the
// analysis to the page.

import { unpackChapterCounts } from '../../lib/analysis/chapter-counts-message.js';
import { chaptersAsSpans } from '../../lib/analysis/chapter-spans.js';

const WORKER_URL = '/assets/analysis-worker.js';
// A worker answers within a few hundred milliseconds of being made.
const START_WAIT_MS = 4000;

// The worker between analyses, or null until one is needed.
let kept = null;
// Ends the analysis under way, whose run is no longer wanted.
let stopRunning = () => {};

function letGo(worker) {
  worker.terminate();
  if (kept === worker) kept = null;
}

// Makes the worker ahead of an analysis that is about to start, when there is none; the analysis
// under way, overtaken by that one, is ended first, with its worker. A worker that cannot be made is
// left to the analysis to report.
export function prepareAnalysisWorker() {
  stopRunning();
  if (kept || typeof Worker !== 'function') return;
  try {
    kept = new Worker(WORKER_URL, { type: 'module' });
  } catch {
    kept = null;
  }
}

// Ends the analysis under way and lets the worker go, with what its memory holds.
export function endAnalysisWorker() {
  stopRunning();
  if (kept) letGo(kept);
}

// Null where no worker can be had; else a promise of the outcome (see the worker; with the whole
// text's word count when `countWords`), of null once `isCurrent()` is false, or of a failure. A later
// analysis ends the one before.
export function analyseInWorker(text, chapters, { isCurrent, countWords }) {
  stopRunning();
  if (typeof Worker !== 'function') return null;
  try {
    kept ??= new Worker(WORKER_URL, { type: 'module' });
  } catch (failure) {
    console.warn('the analysis worker could not be made:', failure);
    return null;
  }
  const worker = kept;
  return new Promise((resolve, reject) => {
    let timer = 0;
    // keep: the worker has answered and is idle, ready for the next analysis.
    const end = (settle, value, keep = false) => {
      clearTimeout(timer);
      worker.onmessage = null;
      worker.onerror = null;
      worker.onmessageerror = null;
      if (!keep) letGo(worker);
      stopRunning = () => {};
      settle(value);
    };
    stopRunning = () => end(resolve, null);
    const fail = (failure) => (isCurrent() ? end(reject, failure) : end(resolve, null));
    timer = setTimeout(() => fail(new Error('the analysis worker did not start')), START_WAIT_MS);
    worker.onmessage = ({ data }) => {
      if (data.started) {
        if (isCurrent()) clearTimeout(timer);
        else end(resolve, null);
      } else if (data.failed) fail(new Error(data.failed));
      else end(resolve, isCurrent() ? { ...data.outcome, chapterWordCounts: unpackChapterCounts(data.outcome.chapterWordCounts) } : null, true);
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      fail(new Error(event.message || 'the analysis worker failed'));
    };
    worker.onmessageerror = () => fail(new Error('the analysis worker\'s answer could not be read'));
    worker.postMessage({ text, ...chaptersAsSpans(text, chapters), countWords });
  });
}
