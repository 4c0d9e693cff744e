// Reads a PDF's text in workers, each with an engine and a copy of the book of its own, and on the
// page's own thread between its other work once the first page is on screen, so that the page stays
// free to draw and turn pages while a long book's text comes. The book is cut into ranges of pages
// that the readers take in turn, which spreads the heavy parts of a book over all of them. A worker
// that fails to start, fails or falls silent is ended and the page's thread reads the pages it had
// taken: on this engine a wasm worker has been seen never to answer.

import { joinPdfPages, readPdfPages } from '../../lib/reader/pdf-text.js';

// The PDF text worker, which also draws pages (pdf-page-worker.js).
export const WORKER_URL = '/assets/pdf-text/worker.js';
const RANGE_PAGES = 40;
// Each worker holds some 50 MiB (its engine, its copy of the book, what it reads). With the page's
// thread reading beside it, one worker read a 1,221-page book's text about as soon as three without
// it (2.3 s against 2.2 s) and the page held 80 MiB less at its peak.
const MOST_WORKERS = 1;
// The page's thread reads its share in slices of a frame's time: at two frames' time a slice and the
// painting after it kept the page busy for 50-70 ms at a stretch.
const PAGE_SLICE_MS = 16;
// Each worker holds a copy of the book twice over (its bytes, then its engine's): past this much in
// all fewer workers read it, and a book of more is read on the page's thread.
const BYTES_IN_WORKERS = 96 * 1024 * 1024;
// A worker opens the book within a few hundred milliseconds of being made; a range takes a second
// or so on a heavy book.
const START_WAIT_MS = 4000;
const SILENCE_MS = 10_000;

// Ends the reading under way, whose caller hears that its book is no longer wanted.
let stopRunning = () => {};

// At least one worker, unless the book is too large for one.
function workerCount(byteLength, pageCount) {
  const spareCores = (navigator.hardwareConcurrency || 2) - 1;
  const wanted = Math.max(1, Math.min(MOST_WORKERS, spareCores, Math.ceil(pageCount / RANGE_PAGES)));
  return Math.min(wanted, Math.floor(BYTES_IN_WORKERS / Math.max(1, byteLength)));
}

// A worker's own copy of the book, handed over whole: the caller's bytes stay the caller's.
export const copyOfBytes = (bytes) => (ArrayBuffer.isView(bytes) ? bytes.slice().buffer : bytes.slice(0));

// Starts reading the text of `doc`, a MuPDF document of `pageCount` pages opened from the PDF
// `bytes`, in workers and, once `pageFree` settles, on the page's thread with `slices`' pause and
// now (as readPdfPages takes them). Answers null where no worker can be had or the book is too large
// for one, else a promise of { fullText, pageOffsets, wordCount }, of null once `isCurrent()` is
// false (the book is no longer wanted), or of a failure. `progress(pages read, page count)` and
// `warn(page number, message)` hear of the reading as it goes. A book started after ends the
// reading of the last.
export function readPdfTextInWorkers(bytes, doc, pageCount, { isCurrent, progress, warn, pageFree, slices }) {
  stopRunning();
  const engine = window.mupdfEngineModule;
  const count = workerCount(bytes.byteLength, pageCount);
  if (!engine || typeof Worker !== 'function' || count < 1) return null;
  return new Promise((resolve, reject) => {
    const workers = [];
    const ranges = [];
    // Ranges a failed worker had taken, for the page's thread.
    const leftOver = [];
    let nextFrom = 0;
    let pagesRead = 0;
    let settled = false;
    let pageReading = null;
    const end = (settle, value) => {
      settled = true;
      for (const { worker, timer } of workers) {
        clearTimeout(timer);
        worker.terminate();
      }
      workers.length = 0;
      settle(value);
    };
    stopRunning = () => end(resolve, null);
    const fail = (failure) => {
      if (!settled) end(isCurrent() ? reject : resolve, isCurrent() ? failure : null);
    };
    const stopped = () => settled || !isCurrent();

    // The next range no reader has taken yet, or null.
    const takeRange = () => {
      if (leftOver.length) return leftOver.shift();
      if (nextFrom >= pageCount) return null;
      const from = nextFrom;
      nextFrom = Math.min(pageCount, from + RANGE_PAGES);
      return { from, to: nextFrom };
    };
    // Whether the text is complete with a range read from page `from`.
    const addRange = (from, range) => {
      ranges.push({ from, ...range });
      pagesRead += range.offsets.length;
      if (pagesRead >= pageCount) {
        ranges.sort((a, b) => a.from - b.from);
        end(resolve, joinPdfPages(ranges));
        return true;
      }
      progress(pagesRead, pageCount);
      return false;
    };
    // The page's thread reads ranges until none is left; a range a failed worker leaves sets it
    // reading again.
    const readOnPage = () => {
      pageReading ??= (async () => {
        await pageFree;
        // What waited for the first page's paint goes first.
        await slices.pause();
        for (let range = takeRange(); range && !stopped(); range = takeRange()) {
          const read = await readPdfPages(doc, { ...range, ...slices, sliceMs: PAGE_SLICE_MS, stopped, warn });
          if (stopped() || addRange(range.from, read)) return;
        }
      })().catch(fail).finally(() => {
        pageReading = null;
      });
    };

    // A worker is ended once it has no range left (the page's thread may read the last ones for a
    // while, and a worker's engine and book are most of the reading's memory), or once it failed:
    // the range it had taken then goes to the page's thread.
    const endWorker = (entry) => {
      clearTimeout(entry.timer);
      entry.worker.terminate();
      workers.splice(workers.indexOf(entry), 1);
      if (entry.range) {
        leftOver.push(entry.range);
        readOnPage();
      }
    };
    const workerFailed = (entry, failure) => {
      if (settled || !workers.includes(entry)) return;
      console.warn('a PDF text worker failed, the page reads its pages:', failure);
      endWorker(entry);
    };
    const watch = (entry, waitMs, what) => {
      clearTimeout(entry.timer);
      entry.timer = setTimeout(() => workerFailed(entry, new Error(`a text worker ${what}`)), waitMs);
    };
    const giveRange = (entry) => {
      entry.range = takeRange();
      if (entry.range) entry.worker.postMessage(entry.range);
      else endWorker(entry);
    };
    const hear = (entry, data) => {
      if (settled) return undefined;
      if (!isCurrent()) return end(resolve, null);
      if (data.failed) return workerFailed(entry, new Error(data.failed));
      if (data.warn) return warn(data.warn.number, data.warn.message);
      watch(entry, SILENCE_MS, 'fell silent');
      if (data.range) {
        entry.range = null;
        if (addRange(data.from, data.range)) return undefined;
      }
      return giveRange(entry);
    };
    const startWorker = () => {
      const entry = { worker: new Worker(WORKER_URL, { type: 'module' }), timer: null, range: null };
      workers.push(entry);
      watch(entry, START_WAIT_MS, 'did not start');
      entry.worker.onerror = (event) => workerFailed(entry, new Error(event.message || 'a text worker failed'));
      entry.worker.onmessage = ({ data }) => hear(entry, data);
      try {
        const copy = copyOfBytes(bytes);
        entry.worker.postMessage({ engine, bytes: copy }, [copy]);
      } catch (failure) {
        workerFailed(entry, failure);
      }
    };

    for (let made = 0; made < count; made++) {
      try {
        startWorker();
      } catch (failure) {
        console.warn('a PDF text worker could not be made, the page reads its pages:', failure);
      }
    }
    readOnPage();
  });
}
