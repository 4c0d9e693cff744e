// MOBI/AZW/AZW3 and FictionBook books: reduced to their text, which the text-page loader shows. The
// parsers refuse what they cannot read (DRM, damaged compression tables, XML that is no
// FictionBook) with a clear message, so that no garbage is shown, analysed or offered to the
// library.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { readMobi } from '../../lib/reader/mobi.js';
import { fictionBookText, parseFictionBook } from '../../lib/reader/fb2.js';
import { currentLoad, failLoad } from './book-load.js';
import { loadTXT } from './text-pages.js';
import { setLoadMsg } from '../chrome/notifications.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';

const parseHtml = (text) => new DOMParser().parseFromString(text, 'text/html');
const parseXml = (text) => new DOMParser().parseFromString(text, 'application/xml');

// Shows the text of `readBook()` ({ text, title, author, chapters: the book's own contents }) as
// text pages of type `type`; a failure ends the load with its message. A title and an author from
// the book become the book's own, as an EPUB's metadata does.
async function loadTextOf(type, label, readBook) {
  const load = currentLoad();
  try {
    setLoadMsg(`Reading ${label}\u2026`, 10);
    showReaderMode('txt');
    state.fileType = type;
    const { text, title = '', author = '', chapters: contents = [] } = readBook();
    if (!load?.isCurrent()) return;
    if (title) setBookTitle(title);
    state.bookAuthor = author;
    await loadTXT(text, { title, contents });
  } catch (failure) {
    console.error(`${label} load error:`, failure);
    failLoad(load, `${label} error: ${sanitizeErrMsg(failure)}`);
  }
}

export function loadMOBI(bytes) {
  return loadTextOf('mobi', 'MOBI', () => readMobi(new Uint8Array(bytes), { parseHtml }));
}

export function loadFB2(bytes) {
  return loadTextOf('fb2', 'FB2', () => {
    const doc = parseFictionBook(bytes, parseXml);
    return fictionBookText(doc);
  });
}

Object.assign(window, { loadMOBI, loadFB2 });
