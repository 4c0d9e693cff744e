// A Markdown or HTML book's page prepared in a worker (see ui/src/markup-worker.js), made for one
// book and ended once it has answered or its load has been overtaken. Where no worker can be had,
// the page prepares it itself, as the worker would.

import { markdownPieces } from '../../lib/reader/markdown-book.js';
import { boundMarkup, MAX_ELEMENTS_PER_PAGE } from '../../lib/reader/markup-bounds.js';
import { documentLibrary } from './book-engines.js';
import { askWorker } from './worker-answer.js';

const WORKER_URL = '/assets/markup-worker.js';

async function inPage(kind, bytes) {
  const text = new TextDecoder('utf-8').decode(bytes);
  if (kind === 'html') return { bounded: boundMarkup(text, { maxElements: MAX_ELEMENTS_PER_PAGE }) };
  return { pieces: markdownPieces(await documentLibrary('Markdown', 'marked'), text) };
}

// Answers { pieces } for kind 'markdown', { bounded } for kind 'html' (see the worker) from the
// book's bytes, or null once the load is no longer current.
export async function prepareMarkup(kind, bytes, load) {
  // A copy of the bytes: the open book keeps them.
  const answer = await askWorker(WORKER_URL, { kind, bytes }, load, { name: 'markup worker' });
  if (!load.isCurrent()) return null;
  return answer ?? inPage(kind, bytes);
}
