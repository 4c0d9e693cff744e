// MOBI/AZW/AZW3 and FictionBook books: reduced to their text, which the text-page loader shows. The
// parsers refuse what they cannot read (DRM, damaged compression tables, XML that is no
// FictionBook) with a clear message, so that no garbage is shown, analysed or offered to the
// library.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { mobiOpening, readMobiSteps } from '../../lib/reader/mobi.js';
import { fictionBookOpening } from '../../lib/reader/fb2.js';
import { readFictionBookSteps } from '../../lib/reader/fb2-pieces.js';
import { decodeXml } from '../../lib/reader/xml-text.js';
import { currentLoad, failLoad } from './book-load.js';
import {
  loadTXT, openHtml, readInSlices, showTextOpening,
} from './text-pages.js';
import { setLoadMsg } from '../chrome/notifications.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';
import { warmUpTextBooks } from './text-warm-up.js';

const parseHtml = (text) => new DOMParser().parseFromString(text, 'text/html');
const parseXml = (text) => new DOMParser().parseFromString(text, 'application/xml');

// Shows the text of a book as text pages of type `type`: `opening()` answers the start of it
// ({ text, title, author }, or null) from the first part of the file, whose first page is shown at
// once; `readSteps()` reads the whole book in steps ({ text, title, author, chapters: the book's own
// contents }), in slices, after which the text pages are cut. A failure ends the load with its
// message. A title and an author from the book become the book's own, as an EPUB's metadata does.
async function loadTextOf(type, label, { opening, readSteps }) {
  const load = currentLoad();
  try {
    setLoadMsg(`Reading ${label}\u2026`, 10);
    showReaderMode('txt');
    state.fileType = type;
    const start = opening();
    const opened = Boolean(start?.text.trim());
    if (opened) {
      if (start.title) setBookTitle(start.title);
      state.bookAuthor = start.author ?? '';
      if (!(await showTextOpening(load, start.text, { title: start.title }))) return;
    }
    const book = await readInSlices(load, readSteps());
    if (!book || !load?.isCurrent()) return;
    const { text, title = '', author = '', chapters: contents = [] } = book;
    if (title) setBookTitle(title);
    state.bookAuthor = author;
    await loadTXT(text, { title, contents, opened });
  } catch (failure) {
    console.error(`${label} load error:`, failure);
    failLoad(load, `${label} error: ${sanitizeErrMsg(failure)}`);
  }
}

export function loadMOBI(bytes) {
  const data = new Uint8Array(bytes);
  return loadTextOf('mobi', 'MOBI', {
    opening: () => mobiOpening(data, { parseHtml }),
    readSteps: () => readMobiSteps(data, { parseHtml, openHtml }),
  });
}

export function loadFB2(bytes) {
  let xml = '';
  return loadTextOf('fb2', 'FB2', {
    opening: () => {
      xml = decodeXml(bytes);
      return fictionBookOpening(xml, parseXml);
    },
    readSteps: () => readFictionBookSteps(xml, parseXml),
  });
}

warmUpTextBooks();

Object.assign(window, { loadMOBI, loadFB2 });
