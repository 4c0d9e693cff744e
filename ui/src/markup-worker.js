// Prepares a book shown as one page away from the page's thread: { kind: 'markdown', bytes } in,
// { pieces } out (see markup-pieces.js); { kind: 'html', bytes } in, { bounded } out (see
// markup-bounds.js); { failed } when that fails. The bytes are decoded as UTF-8.
import { marked } from 'marked';
import { markdownPieces } from '../lib/reader/markdown-book.js';
import { boundMarkup, MAX_ELEMENTS_PER_PAGE } from '../lib/reader/markup-bounds.js';

self.onmessage = ({ data: { kind, bytes } }) => {
  try {
    const text = new TextDecoder('utf-8').decode(bytes);
    if (kind === 'markdown') self.postMessage({ pieces: markdownPieces(marked, text) });
    else self.postMessage({ bounded: boundMarkup(text, { maxElements: MAX_ELEMENTS_PER_PAGE }) });
  } catch (failure) {
    self.postMessage({ failed: String(failure?.message ?? failure) });
  }
};
