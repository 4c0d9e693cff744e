// The analysis of a book's text in a worker of its own, with the same code the page would run. A
// worker that cannot be made, fails or does not start in time leaves the analysis to the page.

const WORKER_URL = '/assets/analysis-worker.js';
// A worker answers within a few hundred milliseconds of being made.
const START_WAIT_MS = 4000;

// Ends the analysis under way, whose run is no longer wanted.
let stopRunning = () => {};

// Null where no worker can be had; else a promise of the outcome (see the worker; with the whole
// text's word count when `countWords`), of null once `isCurrent()` is false, or of a failure. A later
// analysis ends the one before.
export function analyseInWorker(text, chapters, { isCurrent, countWords }) {
  stopRunning();
  if (typeof Worker !== 'function') return null;
  let worker;
  try {
    worker = new Worker(WORKER_URL, { type: 'module' });
  } catch (failure) {
    console.warn('the analysis worker could not be made:', failure);
    return null;
  }
  return new Promise((resolve, reject) => {
    let timer = 0;
    const end = (settle, value) => {
      clearTimeout(timer);
      worker.terminate();
      stopRunning = () => {};
      settle(value);
    };
    stopRunning = () => end(resolve, null);
    const fail = (failure) => (isCurrent() ? end(reject, failure) : end(resolve, null));
    timer = setTimeout(() => fail(new Error('the analysis worker did not start')), START_WAIT_MS);
    worker.onmessage = ({ data }) => {
      if (!isCurrent()) end(resolve, null);
      else if (data.started) clearTimeout(timer);
      else if (data.failed) fail(new Error(data.failed));
      else end(resolve, data.outcome);
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      fail(new Error(event.message || 'the analysis worker failed'));
    };
    worker.onmessageerror = () => fail(new Error('the analysis worker\'s answer could not be read'));
    worker.postMessage({ text, chapters, countWords });
  });
}
