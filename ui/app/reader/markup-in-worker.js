// A Markdown or HTML book's page prepared in a worker (see ui/src/markup-worker.js), made for one
// book and ended once it has answered or its load has been overtaken. Where no worker can be had,
// the page prepares it itself, as the worker would.

import { markdownPieces } from '../../lib/reader/markdown-book.js';
import { boundMarkup, MAX_ELEMENTS_PER_PAGE } from '../../lib/reader/markup-bounds.js';
import { documentLibrary } from './book-engines.js';

const WORKER_URL = '/assets/markup-worker.js';
// How often a waiting load looks whether it has been overtaken.
const OVERTAKEN_POLL_MS = 100;

async function inPage(kind, bytes) {
  const text = new TextDecoder('utf-8').decode(bytes);
  if (kind === 'html') return { bounded: boundMarkup(text, { maxElements: MAX_ELEMENTS_PER_PAGE }) };
  return { pieces: markdownPieces(await documentLibrary('Markdown', 'marked'), text) };
}

function inWorker(kind, bytes, load) {
  let worker;
  try {
    worker = new Worker(WORKER_URL, { type: 'module' });
  } catch (failure) {
    console.warn('the markup worker could not be made:', failure);
    return null;
  }
  return new Promise((resolve, reject) => {
    const end = (settle, value) => {
      clearInterval(poll);
      worker.terminate();
      settle(value);
    };
    const poll = setInterval(() => {
      if (!load.isCurrent()) end(resolve, null);
    }, OVERTAKEN_POLL_MS);
    worker.onmessage = ({ data }) => (data.failed ? end(reject, new Error(data.failed)) : end(resolve, data));
    worker.onerror = (event) => {
      event.preventDefault?.();
      end(reject, new Error(event.message || 'the markup worker failed'));
    };
    // A copy: the open book keeps its bytes.
    worker.postMessage({ kind, bytes });
  });
}

// Answers { pieces } for kind 'markdown', { bounded } for kind 'html' (see the worker) from the
// book's bytes, or null once the load is no longer current.
export async function prepareMarkup(kind, bytes, load) {
  const answer = typeof Worker === 'function' ? await inWorker(kind, bytes, load) : null;
  if (!load.isCurrent()) return null;
  return answer ?? inPage(kind, bytes);
}
