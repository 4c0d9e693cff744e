// The page's side of the PDF worker (ui/src/pdf-book-worker.js), which opens a book once with an
// engine of its own and answers requests about it: one worker per open book, started with a copy of
// the book's bytes handed over whole (the caller's stay the caller's). A worker that fails, or
// falls silent while something is asked of it (on this engine a wasm worker has been seen never to
// answer), is ended, and everything still waiting on it fails with WorkerGone, for the caller to do
// on the page's thread.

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
    // Hears of each page whose text the worker could not read: (page number, message).
    this.warn = () => {};
    // Settles the opening: { opened } or { refused }, or a WorkerGone.
    this.opening = null;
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
      this.warn(data.warn.number, data.warn.message);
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

  // Ends the worker; with a `failure`, everything waiting on it fails with WorkerGone.
  end(failure = null) {
    if (this.gone) return;
    this.gone = failure ?? new Error('the book was closed');
    clearTimeout(this.timer);
    this.worker.terminate();
    if (failure) console.warn('the PDF worker failed, the page goes on without it:', failure);
    const gone = new WorkerGone(this.gone.message);
    this.opening?.reject(gone);
    this.opening = null;
    for (const { reject } of this.waiting.values()) reject(gone);
    this.waiting.clear();
  }

  // A promise of the worker's answer to `ask` with `request`'s fields, of its failure, or of a
  // WorkerGone.
  ask(ask, request = {}) {
    if (this.gone) return Promise.reject(new WorkerGone(this.gone.message));
    const id = ++this.nextId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.worker.postMessage({ id, ask, ...request });
      if (this.waiting.size === 1) this.watch();
    });
  }
}

// Opens the book `bytes` in a new worker, its `opening` page (1-based) looked up first: a promise
// of { channel, opened: the worker's facts of the book } or { channel, refused: MuPDF's reason },
// or of a WorkerGone when no worker can be had or it fails first.
export function openInWorker(bytes, opening) {
  const engine = window.mupdfEngineModule;
  if (!engine || typeof Worker !== 'function') return Promise.reject(new WorkerGone('no worker can be had'));
  let channel = null;
  try {
    channel = new BookChannel(new Worker(PDF_WORKER_URL, { type: 'module' }));
    const opened = new Promise((resolve, reject) => {
      channel.opening = { resolve, reject };
    });
    channel.worker.onmessage = ({ data }) => channel.hear(data);
    channel.worker.onerror = (event) => channel.end(new Error(event.message || 'the PDF worker failed'));
    const copy = copyOfBytes(bytes);
    channel.worker.postMessage({ engine, bytes: copy, opening }, [copy]);
    channel.watch(OPEN_WAIT_MS);
    return opened.then((facts) => ({ channel, ...facts }));
  } catch (failure) {
    channel?.end(failure);
    return Promise.reject(new WorkerGone(String(failure?.message ?? failure)));
  }
}
