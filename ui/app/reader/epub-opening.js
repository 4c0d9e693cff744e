// Opening an EPUB in epub.js the reader's way, for the loader and for the warm-up: the book read
// through the capped view of its archive, and a rendition of one scrolled column per spine item
// whose every section is cleaned, dressed and styled before it first shows.
//
// Book content never runs, loads from outside or navigates. Every document is cleaned by the book
// sanitiser as the very text its frame will parse (epub.js's serialise hook, after the book's own
// resources have been given their blob: addresses), parsed as that frame parses it, and carries the
// book documents' policy, which refuses all script and every load from outside the program and the
// book. The frames' sandbox is no guard of its own here: WebKit's sandbox without "allow-scripts"
// also silences the page's own listeners on a frame's document (selection, keys, link clicks, mark
// clicks), so the frames are given scripts, and the two guards above are what keep the book's own
// out. Links inside a book never take the frame or the window anywhere (book-links.js).

import { openCappedZip } from '../../lib/archive/capped-zip.js';
import { BOOK_PARSER_TYPES } from '../../lib/reader/book-markup.js';
import { refuseXmlEntities } from '../../lib/reader/xml-text.js';
import { sanitizeBookDocument } from './book-sanitizer.js';
import { readEpubThroughCaps } from './epub-archive.js';
import { readBookPackage, resolveResourcesOurselves } from './epub-resources.js';
import { carryWritingModeToRoot, dressAsEpubjsWill, keepDressedThemeSheets, makeFramesAtWidth, readSvgSpineItems, runQueueWithoutWaits } from './epub-rendition.js';
import { applyEpubStyles, buildEpubCSS, dressEpubDocument, getEpubThemeColors, styleEpubContents } from './epub-styles.js';
import { withTimeout } from './epub-text.js';

// A damaged book can leave epub.js waiting for ever: opening it gives up after this.
const OPEN_TIMEOUT_MS = 20_000;
// The rendition's width: the stage's inner width, less the scroll bar it always has (layout.css).
// epub.js measures that width again each time it reports the place, so the sections are laid out at
// it from the first (given the area's full width, page 1 was laid out again, narrower, in its first
// frame).
export const FULL_WIDTH = '100%';
// How the frames are written, and so how they parse their documents: srcdoc is parsed as HTML.
const FRAME_METHOD = 'srcdoc';
const FRAME_PARSER = BOOK_PARSER_TYPES.html;
// What a frame shows when its document could not be cleaned: nothing of the book.
const EMPTY_DOCUMENT = '<html><head></head><body></body></html>';

// The text each frame gets: the serialised section, cleaned for the frame's parser, its resources at
// their blob: addresses (made first: the ones it loads, found by a cleaning that only notes them) and
// dressed in the theme. A document that cannot be cleaned is not shown at all.
async function cleanSection(section, book) {
  const dressAsShown = dressAsEpubjsWill(book.rendition, section);
  try {
    await book.orvelResourcesFor?.(section.url, (resolve) => sanitizeBookDocument(section.output, FRAME_PARSER, null, resolve));
    section.output = sanitizeBookDocument(section.output, FRAME_PARSER, (doc) => {
      dressEpubDocument(doc);
      dressAsShown(doc);
    }, book.orvelResolveFrom?.(section.url) ?? null);
  } catch (failure) {
    console.error('a book document could not be cleaned:', failure);
    section.output = EMPTY_DOCUMENT;
  }
}

// Opens the book itself (not through epub.js's constructor, whose failure is only an event with a
// text that says nothing) so that a damaged file fails with its real reason, and in time. Every file
// of the book is read through the capped view of its archive: a refusal while the book opens fails
// the opening at once (epub.js would wait for the style sheet it could not read), one later (a
// section turned to) goes to `laterRefusal(book, failure)`. `created(book)` hears of the book before
// it opens.
export async function openEpubBook(ePub, bytes, { created = () => {}, laterRefusal = () => {} } = {}) {
  const capped = await openCappedZip(bytes, { checkText: (name, text) => refuseXmlEntities(text) });
  const pkg = await readBookPackage(capped);
  const book = ePub();
  book.orvelPackage = pkg;
  created(book);
  if (pkg) resolveResourcesOurselves(book, capped, pkg);
  let opened = false;
  let refuseOpening;
  const refused = new Promise((_, reject) => {
    refuseOpening = reject;
  });
  readEpubThroughCaps(book, capped, (failure) => {
    if (!opened) refuseOpening(failure);
    else laterRefusal(book, failure);
  });
  const opening = book.open(bytes, 'binary').then(() => book.opened);
  await withTimeout(Promise.race([opening, refused]), OPEN_TIMEOUT_MS, 'book open');
  opened = true;
  readSvgSpineItems(book);
  // After epub.js's own serialise hook, which gives the resources their addresses.
  book.spine.hooks.serialize.register((output, section) => cleanSection(section, book));
  return book;
}

// The book's rendition in `container`, `height` pixels high. Each new document is styled, and
// handed to `onContents`, before it is first shown.
export function renderEpub(book, container, height, onContents = () => {}) {
  const rendition = book.renderTo(container, {
    width: FULL_WIDTH,
    height,
    spread: 'none',
    minSpreadWidth: 9_999_999,
    flow: 'scrolled-doc',
    method: FRAME_METHOD,
    // See the top of this file: the page's listeners need it; the book's scripts never get in.
    allowScriptedContent: true,
  });
  runQueueWithoutWaits(rendition);
  makeFramesAtWidth(rendition, container);
  carryWritingModeToRoot(rendition);
  keepDressedThemeSheets(rendition);
  rendition.hooks.content.register((contents) => {
    const colors = getEpubThemeColors();
    styleEpubContents(rendition, contents, colors, buildEpubCSS(colors));
    onContents(contents);
  });
  applyEpubStyles(rendition);
  return rendition;
}
