// Draws the open PDF's pages in a worker with an engine and a copy of the book of its own, so that
// drawing a page (a hundred milliseconds and more of MuPDF's synchronous work on a heavy page) never
// holds the page's thread: the worker answers a page's pixels, handed over, and its text layer's
// words; the page puts them on screen. Where no worker can be had, or the one there fails or falls
// silent (on this engine a wasm worker has been seen never to answer), it is ended and the pages are
// drawn on the page's thread as before.

import { WORKER_URL, copyOfBytes } from './pdf-text-in-workers.js';

// A worker opens a book within a few hundred milliseconds, and draws a page in well under a second.
const START_WAIT_MS = 8000;
const DRAW_WAIT_MS = 10_000;

let current = null;

function endWorker(entry, failure) {
  if (current === entry) current = null;
  clearTimeout(entry.timer);
  entry.worker.terminate();
  if (failure) console.warn('the PDF page worker failed, pages are drawn on the page:', failure);
  // What it had not drawn yet is drawn on the page.
  for (const { resolve } of entry.waiting.values()) resolve(null);
  entry.waiting.clear();
}

// The worker must answer within `waitMs` while anything is asked of it.
function watch(entry, waitMs) {
  clearTimeout(entry.timer);
  entry.timer = entry.waiting.size || !entry.started
    ? setTimeout(() => endWorker(entry, new Error('the page worker fell silent')), waitMs) : null;
}

function hear(entry, data) {
  if (data.started) entry.started = true;
  if (data.failed) return endWorker(entry, new Error(data.failed));
  const answer = data.drawn ?? data.drawFailed;
  const waiting = answer && entry.waiting.get(answer.id);
  if (waiting) {
    entry.waiting.delete(answer.id);
    if (data.drawn) waiting.resolve(data.drawn);
    else waiting.reject(new Error(answer.message));
  }
  return watch(entry, DRAW_WAIT_MS);
}

// Starts the worker for the book `bytes`, opened on the page as `doc`; the worker of the book before
// is ended.
export function startPageWorker(bytes, doc) {
  endPageWorker();
  const engine = window.mupdfEngineModule;
  if (!engine || typeof Worker !== 'function') return;
  let entry = null;
  try {
    entry = { worker: new Worker(WORKER_URL, { type: 'module' }), doc, waiting: new Map(), nextId: 0, started: false, timer: null };
    current = entry;
    entry.worker.onmessage = ({ data }) => hear(entry, data);
    entry.worker.onerror = (event) => endWorker(entry, new Error(event.message || 'the page worker failed'));
    const copy = copyOfBytes(bytes);
    entry.worker.postMessage({ engine, bytes: copy }, [copy]);
    watch(entry, START_WAIT_MS);
  } catch (failure) {
    if (entry) endWorker(entry, failure);
  }
}

// Ends the book's worker (the book is gone, or another is starting).
export function endPageWorker() {
  if (current) endWorker(current, null);
}

// Page `number` of `doc` drawn in the worker at `scale`, its words placed for `zoom`: a promise of
// { pixels, width, height, items (textLayerItems's, or null when the words could not be read) }, of
// null when the worker failed meanwhile, or of the page's own failure; null at once when `doc` has
// no worker.
export function drawInWorker(doc, number, scale, zoom) {
  const entry = current;
  if (!entry || entry.doc !== doc) return null;
  const id = ++entry.nextId;
  return new Promise((resolve, reject) => {
    entry.waiting.set(id, { resolve, reject });
    entry.worker.postMessage({ draw: { id, number, scale, zoom } });
    if (entry.started) watch(entry, DRAW_WAIT_MS);
  });
}
