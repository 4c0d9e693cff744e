// The page's side of the PDF worker (ui/src/pdf-book-worker.js), which opens a book once with an
// engine of its own and answers requests about it. One worker serves the books of a run in turn:
// made (and its engine warmed up) while the reader is idle, or when the first book comes, and each
// book handed to it as a copy of its bytes handed over whole (the caller's stay the caller's). A
// worker that fails, or falls silent while something is asked of it (on this engine a wasm worker
// has been seen never to answer), is ended, and everything still waiting on it fails with
// WorkerGone, for the caller to do on the page's thread; the next book gets a new worker.

export const PDF_WORKER_URL = '/assets/pdf-book/worker.js';

// A worker opens a book within a few hundred milliseconds (a damaged one, whose pages are all
// looked up, within a few seconds); a request takes well under a second.
const OPEN_WAIT_MS = 8000;
const ANSWER_WAIT_MS = 10_000;

// The worker is gone: what was asked of it is for the page's thread to do.
export class WorkerGone extends Error {}

const copyOfBytes = (bytes) => (ArrayBuffer.isView(bytes) ? bytes.slice().buffer : bytes.slice(0));

class BookChannel {
  constructor(worker) {
    this.worker = worker;
    this.waiting = new Map();
    this.nextId = 0;
    this.timer = null;
    this.gone = null;
    // The book open in the worker (a number), or null.
    this.book = null;
    // Settles the opening of the book: { opened } or { refused }, or a WorkerGone.
    this.opening = null;
    // Hears that the worker's engine is warmed up, with the words of the page it was warmed up on.
    this.warmedUp = () => {};
  }

  // The worker must answer within `waitMs` while anything is asked of it.
  watch(waitMs = ANSWER_WAIT_MS) {
    clearTimeout(this.timer);
    this.timer = this.waiting.size || this.opening
      ? setTimeout(() => this.end(new Error('the PDF worker fell silent')), waitMs) : null;
  }

  hear(data) {
    if (this.gone) return;
    if (data.failed) {
      this.end(new Error(data.failed));
      return;
    }
    if (data.warn) {
      this.waiting.get(data.id)?.warn(data.warn.number, data.warn.message);
    } else if (data.warmedUp) {
      this.warmedUp(data.warmedUp.items);
    } else if (data.opened || data.refused) {
      const { resolve } = this.opening ?? {};
      this.opening = null;
      resolve?.(data);
    } else {
      const waiting = this.waiting.get(data.id);
      this.waiting.delete(data.id);
      if ('failure' in data) waiting?.reject(new Error(data.failure));
      else waiting?.resolve(data.answer);
    }
    this.watch();
  }

  // Ends the worker (`failed`: because it failed): everything waiting on it fails with WorkerGone.
  end(failure, failed = true) {
    if (this.gone) return;
    this.gone = failure;
    if (shared === this) shared = null;
    clearTimeout(this.timer);
    this.worker.terminate();
    if (failed) console.warn('the PDF worker failed, the page goes on without it:', failure);
    const gone = new WorkerGone(failure.message);
    this.opening?.reject(gone);
    this.opening = null;
    for (const { reject } of this.waiting.values()) reject(gone);
    this.waiting.clear();
  }

  // Opens `bytes` as the worker's book, in place of the one before: a promise of the number of the
  // book and { opened } or { refused } (see openInWorker), or of a WorkerGone.
  open(bytes, opening) {
    if (this.gone) return Promise.reject(new WorkerGone(this.gone.message));
    this.book = (this.book ?? 0) + 1;
    const book = this.book;
    const opened = new Promise((resolve, reject) => {
      this.opening = { resolve, reject };
    });
    const copy = copyOfBytes(bytes);
    this.worker.postMessage({ open: { bytes: copy, opening } }, [copy]);
    this.watch(OPEN_WAIT_MS);
    return opened.then((facts) => ({ book, ...facts }));
  }

  // Closes `book` in the worker, unless another has taken its place.
  close(book) {
    if (this.gone || this.book !== book) return;
    this.book = null;
    this.worker.postMessage({ close: true });
  }

  // A promise of the worker's answer to `ask` with `request`'s fields about `book`, of its failure,
  // or of a WorkerGone (also when `book` is no longer the worker's). `warn(page number, message)`
  // hears of each page whose text could not be read.
  ask(book, ask, request = {}, warn = () => {}) {
    if (this.gone) return Promise.reject(new WorkerGone(this.gone.message));
    if (this.book !== book) return Promise.reject(new WorkerGone('the book was closed'));
    const id = ++this.nextId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, warn });
      this.worker.postMessage({ id, ask, ...request });
      if (this.waiting.size === 1) this.watch();
    });
  }
}

let shared = null;

// The run's worker, made with its engine (and warmed up on the PDF `warmUp`, when given, after which
// `warmedUp(its page's text layer words)` is called) if there is none; null where no worker can be
// had.
export function bookWorker(warmUp = null, warmedUp = () => {}) {
  if (shared) return shared;
  const engine = window.mupdfEngineBytes;
  if (!engine || typeof Worker !== 'function') return null;
  try {
    const channel = new BookChannel(new Worker(PDF_WORKER_URL, { type: 'module' }));
    channel.warmedUp = warmedUp;
    channel.worker.onmessage = ({ data }) => channel.hear(data);
    channel.worker.onerror = (event) => channel.end(new Error(event.message || 'the PDF worker failed'));
    shared = channel;
    const handOver = warmUp ? [warmUp.buffer ?? warmUp] : [];
    channel.worker.postMessage({ engine, warmUp: warmUp?.buffer ?? warmUp }, handOver);
    return channel;
  } catch (failure) {
    console.warn('the PDF worker could not be made, books are opened on the page:', failure);
    shared?.end(failure);
    return null;
  }
}

// Ends the run's worker: the next book gets a new one.
export function endBookWorker() {
  shared?.end(new Error('the worker was ended'), false);
}

// Opens the book `bytes` in the run's worker, its `opening` page (1-based) looked up first: a promise
// of { channel, book: its number there, opened: the worker's facts of the book } or { channel, book,
// refused: MuPDF's reason }, or of a WorkerGone when no worker can be had or it fails first.
export function openInWorker(bytes, opening) {
  const channel = bookWorker();
  if (!channel) return Promise.reject(new WorkerGone('no worker can be had'));
  return channel.open(bytes, opening).then((facts) => ({ channel, ...facts }));
}

Object.assign(window, { endBookWorker });
