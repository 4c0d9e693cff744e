// Prepares a book shown as one page away from the page's thread: { kind: 'markdown', text } in,
// { pieces } out (see markup-pieces.js); { kind: 'html', text } in, { bounded } out (see
// markup-bounds.js); { failed } when that fails.
import { marked } from 'marked';
import { markdownPieces } from '../lib/reader/markdown-book.js';
import { boundMarkup, MAX_ELEMENTS_PER_PAGE } from '../lib/reader/markup-bounds.js';

self.onmessage = ({ data: { kind, text } }) => {
  try {
    if (kind === 'markdown') self.postMessage({ pieces: markdownPieces(marked, text) });
    else self.postMessage({ bounded: boundMarkup(text, { maxElements: MAX_ELEMENTS_PER_PAGE }) });
  } catch (failure) {
    self.postMessage({ failed: String(failure?.message ?? failure) });
  }
};
