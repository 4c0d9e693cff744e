// The open PDF as the reader holds it (state.pdfDoc): the book lives in its worker, which opened it
// once and draws its pages, reads their text and its outline off the page's thread. The page keeps
// no document of its own unless it must: where no worker can be had, or the book's worker fails or
// falls silent, the book is opened on the page's thread from the bytes it was opened from, and what
// the worker would have done is done there (in slices where it is long); and what must be answered
// at once (a page of text for read-aloud, through loadPage) opens it there on first use.

import { joinPdfPages, readPdfPages } from '../../lib/reader/pdf-text.js';
import { readOutline } from '../../lib/reader/pdf-contents.js';
import { drawPagePixels } from '../../lib/reader/pixels.js';
import { pageBounds, pdfBookFacts } from '../../lib/reader/pdf-book-facts.js';
import { WorkerGone, openInWorker } from './pdf-book-channel.js';

// The worker reads the text this many pages a request, two requests asked for at a time: a page
// drawn meanwhile waits at most for two such ranges.
const RANGE_PAGES = 10;

// A book this reader will not open, with the words the user is told.
export class RefusedBook extends Error {}

const PASSWORD_TEXT = 'This PDF is protected by a password and cannot be opened';
const NO_PAGES_TEXT = 'the file has no pages';
// The spoken texts of the pages drawn last are kept: the page shown, and those drawn ahead.
const KEPT_SPOKEN_TEXTS = 6;

function openHere(bytes) {
  const doc = window.mupdf.Document.openDocument(bytes, 'application/pdf');
  // On the first page looked up, MuPDF maps the whole page tree (0.15 s, up to 0.7 s in a cold
  // engine, on a 1,221-page book), all in one task; walking the tree for each page instead costs
  // about a millisecond, and reading every page's text no more.
  doc.setPageTreeCache?.(false);
  return doc;
}

export class PdfBook {
  #bytes;
  #channel;
  // The book's number in the channel's worker.
  #inWorker;
  #here = null;
  #closed = false;
  // Page number → the text read-aloud speaks of it, as the worker gave it with the page.
  #spoken = new Map();

  constructor(bytes, channel, inWorker, { count, title, firstBounds }) {
    this.#bytes = bytes;
    this.#channel = channel;
    this.#inWorker = inWorker;
    this.count = count;
    this.title = title;
    this.firstBounds = firstBounds;
  }

  // The book opened on the page's thread, opened on first use.
  here() {
    if (this.#closed) throw new Error('the book was closed');
    this.#here ??= openHere(this.#bytes);
    return this.#here;
  }

  // What the worker answers, or null once it is gone (the caller then does it here).
  async #fromWorker(ask, request, warn) {
    if (!this.#channel || this.#channel.gone) return null;
    try {
      return await this.#channel.ask(this.#inWorker, ask, request, warn);
    } catch (failure) {
      if (failure instanceof WorkerGone) return null;
      throw failure;
    }
  }

  countPages() {
    return this.count;
  }

  // The page at `index` (0-based) of the book opened here, as MuPDF's loadPage.
  loadPage(index) {
    return this.here().loadPage(index);
  }

  // Page `number` drawn in the worker at `scale`, its words placed for `zoom` (none without one):
  // { pixels, width, height, items (textLayerItems's, or null when the words could not be read) },
  // or null when the book has no worker (any more).
  async draw(number, scale, zoom = null) {
    const drawn = await this.#fromWorker('draw', { number, scale, zoom });
    if (drawn?.spoken != null) {
      this.#spoken.delete(number);
      this.#spoken.set(number, drawn.spoken);
      if (this.#spoken.size > KEPT_SPOKEN_TEXTS) this.#spoken.delete(this.#spoken.keys().next().value);
    }
    return drawn;
  }

  // The text read-aloud speaks of page `number` (the page without its running header and footer),
  // when the worker gave it with the page drawn; else undefined.
  spokenText(number) {
    return this.#spoken.get(number);
  }

  // Page `number`'s pixels at `scale`, { pixels, width, height }, drawn wherever the book is.
  async pagePixels(number, scale) {
    const drawn = await this.draw(number, scale);
    if (drawn) return drawn;
    const page = this.loadPage(number - 1);
    try {
      return drawPagePixels(window.mupdf, page, scale);
    } finally {
      page.destroy();
    }
  }

  // Page `number`'s bounds at scale 1.
  async pageBounds(number) {
    return (await this.#fromWorker('bounds', { number })) ?? pageBounds(this.here(), number);
  }

  // The text of every page, { fullText, pageOffsets, wordCount }, read in the worker range by range
  // and here, in `slices` (pause, now, sliceMs, stopped), from where the worker left off; null when
  // the book stopped being wanted; what is read here waits for `pageFree` to settle.
  // `progress(pages read, page count)` and `warn(page number, failure)` hear of the reading as it
  // goes.
  async readText({ slices, progress, warn, pageFree = null }) {
    const ranges = [];
    let from = 0;
    const ask = (start) => {
      const asked = this.#fromWorker('text', { from: start, to: Math.min(this.count, start + RANGE_PAGES) }, warn);
      // A failure is heard when the range's turn comes.
      asked.catch(() => {});
      return asked;
    };
    // The next range is asked for before the one before it is answered, so that the worker never
    // waits for the page to ask.
    let next = this.count > 0 ? ask(0) : null;
    while (next) {
      const to = Math.min(this.count, from + RANGE_PAGES);
      const after = to < this.count ? ask(to) : null;
      const range = await next;
      if (slices.stopped()) return null;
      if (!range) break;
      ranges.push(range);
      from = to;
      progress(from, this.count);
      next = after;
    }
    if (from < this.count) {
      await pageFree;
      // What waited for the first page's paint goes first.
      await slices.pause();
      if (slices.stopped()) return null;
      const rest = await readPdfPages(this.here(), { from, to: this.count, ...slices, warn, progress: (read) => progress(from + read, this.count) });
      if (!rest) return null;
      ranges.push(rest);
    }
    return joinPdfPages(ranges);
  }

  // The outline (readOutline's answer), read in the worker or here in `slices`; null when the book
  // stopped being wanted.
  async outline(slices) {
    return (await this.#fromWorker('outline')) ?? readOutline(this.here(), slices);
  }

  destroy() {
    this.#closed = true;
    this.#channel?.close(this.#inWorker);
    this.#channel = null;
    this.#here?.destroy();
    this.#here = null;
  }
}

// Opens the PDF `bytes` at page `opening` (1-based): in a worker, else here with `slices`. A promise
// of the book, of null when it stopped being wanted meanwhile, or of its refusal: RefusedBook for a
// locked book, else the reason MuPDF gives or finds (a book without a page that loads).
export async function openPdfBook(bytes, opening, slices) {
  let opened = null;
  try {
    opened = await openInWorker(bytes, opening);
  } catch (failure) {
    if (!(failure instanceof WorkerGone)) throw failure;
  }
  const channel = opened?.channel ?? null;
  let book = null;
  try {
    if (opened?.refused) throw new Error(opened.refused);
    let facts = opened?.opened;
    if (!facts) {
      book = new PdfBook(bytes, null, null, {});
      facts = await pdfBookFacts(book.here(), opening, slices);
    }
    if (facts?.locked) throw new RefusedBook(PASSWORD_TEXT);
    if (facts && !facts.showable) throw new Error(NO_PAGES_TEXT);
    if (!facts || slices.stopped()) {
      book?.destroy();
      channel?.close(opened.book);
      return null;
    }
    if (!book) return new PdfBook(bytes, channel, opened.book, facts);
    Object.assign(book, { count: facts.count, title: facts.title, firstBounds: facts.firstBounds });
    return book;
  } catch (failure) {
    book?.destroy();
    channel?.close(opened.book);
    throw failure;
  }
}
