// The EPUB loader: the book opens from its bytes in epub.js (epub-opening.js) and shows as one
// scrolled column per spine item (one spine item is one page of the reader), dressed in the
// reader's theme, with its contents, its text, and the highlight tools working on text selected
// inside it.

import { spineIndexForHref, tocChildren, tocLabelMap } from '../../lib/reader/epub-book.js';
import { containerPath, wordlessEntryLabels } from '../../lib/reader/epub-package.js';
import { currentLoad, failLoad, offerToLibrary, resumeLoad } from './book-load.js';
import { guardEpubLinks } from './book-links.js';
import { documentLibrary } from './book-engines.js';
import { FULL_WIDTH, openEpubBook, renderEpub } from './epub-opening.js';
import { BookRefusal } from './epub-resources.js';
import { firstDisplay } from './epub-rendition.js';
import { warmUpEpubSections } from './epub-warm-up.js';
import { applyEpubStyles, forceEpubSingleColumn } from './epub-styles.js';
import { buildEpubTOC, extractEpubText, showNoContents, withTimeout } from './epub-text.js';
import { callFeature, tryFeature } from '../chrome/features.js';
import { hideLoading, notify, setLoadMsg } from '../chrome/notifications.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';
import { afterNextPaint, yieldToPage } from '../chrome/yield-to-page.js';

// A section that cannot be shown is reported within this, not after the reader has given up.
const DISPLAY_TIMEOUT_MS = 10_000;
const METADATA_WAIT_MS = 3000;
const NAVIGATION_WAIT_MS = 5000;
const SINGLE_COLUMN_AGAIN_MS = [100, 500];
const RENDERED_SINGLE_COLUMN_MS = [0, 150];
const READING_STRIP_DELAY_MS = 200;
// EPUB books get no margin marks; the redraw removes those of the book before.
const MARGIN_MARKS_DELAY_MS = 50;
const RESIZE_SINGLE_COLUMN_MS = 100;
const MIN_SIZE = 400;
const ERROR_DETAIL_LENGTH = 80;

let resizeObserver = null;

const epubEngine = () => documentLibrary('EPUB', 'ePub');

function readerSize() {
  const area = document.getElementById('canvas-area');
  const width = Math.max(MIN_SIZE, area?.clientWidth || area?.offsetWidth || (window.innerWidth - 300) || 760);
  const height = Math.max(MIN_SIZE, area?.clientHeight || area?.offsetHeight || (window.innerHeight - 100) || 600);
  return { width, height };
}

// `path`: a place in the container, with its fragment. A document the spine holds more than once is
// shown at its first place.
function showInBook(path) {
  const { epubBook, epubRendition } = state;
  if (!epubBook || !epubRendition) return;
  const place = containerPath(path, '');
  const item = place && (epubBook.spine?.spineItems ?? []).find((section) => containerPath(section.url, '')?.path === place.path);
  Promise.resolve()
    .then(() => epubRendition.display(item ? `${item.href}${place.fragment}` : epubBook.path.relative(path)))
    .catch((failure) => console.error('following a link in the book failed:', failure));
}

function onDocumentMouseUp(doc) {
  try {
    const selection = doc.getSelection();
    if (!selection || selection.isCollapsed || selection.rangeCount === 0) return;
    const text = selection.toString().trim();
    if (!text) return;
    const range = selection.getRangeAt(0);
    const frame = doc.defaultView?.frameElement?.getBoundingClientRect() ?? { left: 0, top: 0 };
    const box = range.getBoundingClientRect();
    callFeature('selectionMade',
      { text, page: state.currentPage, occurrence: callFeature('occurrenceOfRange', doc.body, text, range) ?? null },
      { x: frame.left + box.left + box.width / 2, y: frame.top + box.top },
      () => doc.getSelection()?.removeAllRanges(),
    );
  } catch {
    // A selection in a document that is going away.
  }
}

// The handlers of one content document (epub.js's contents of one section), each attached once.
function bindDocument(contents) {
  const doc = contents?.document;
  if (!doc) return;
  if (!doc._orvelKeyBound) {
    doc._orvelKeyBound = true;
    doc.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') window.postMessage({ type: 'keydown', key: 'Escape' }, '/');
    });
  }
  if (!doc._orvelMouseBound) {
    doc._orvelMouseBound = true;
    doc.addEventListener('mouseup', () => onDocumentMouseUp(doc));
    doc.addEventListener('dblclick', (event) => {
      const frame = doc.defaultView?.frameElement?.getBoundingClientRect() ?? { left: 0, top: 0 };
      tryFeature('lookUpText', doc.getSelection()?.toString() ?? '', frame.left + event.clientX, frame.top + event.clientY);
    });
  }
  if (!doc._orvelLinksGuarded) {
    doc._orvelLinksGuarded = true;
    const sectionPath = () => state.epubBook?.spine?.get(contents.sectionIndex)?.url ?? '/';
    guardEpubLinks(doc, { sectionPath, showInBook });
  }
}

function onRelocated(location) {
  try {
    const href = location?.start?.href ?? '';
    const spine = state.epubBook?.spine?.spineItems ?? [];
    // The position the rendition reports: a document that stands in the spine more than once has
    // one href for all its places.
    const reported = location?.start?.index;
    const index = Number.isInteger(reported) && reported >= 0 && reported < spine.length ? reported
      : spine.length ? spineIndexForHref(spine.map((item) => item.href), href) : -1;
    if (index !== -1) {
      state.currentPage = index + 1;
      state.totalPages = spine.length;
    } else {
      state.currentPage = location?.start?.displayed?.page || 1;
      if (location?.start?.displayed?.total) state.totalPages = location.start.displayed.total;
    }
    const box = document.getElementById('page-input');
    if (box) box.value = String(state.currentPage);
    const total = document.getElementById('page-total');
    if (total && state.totalPages > 1) total.textContent = `/ ${state.totalPages}`;
    tryFeature('updateProgress');
    for (const row of document.querySelectorAll('#toc-list [data-href]')) {
      const own = row.dataset.href.split('#')[0];
      row.classList.toggle('active', Boolean(href) && href.includes(own));
    }
  } catch {
    // The next relocation shows the place.
  }
}

function onRendered(rendition) {
  try {
    applyEpubStyles(rendition);
  } catch {
    // The documents keep the styles they had.
  }
  for (const delay of RENDERED_SINGLE_COLUMN_MS) setTimeout(forceEpubSingleColumn, delay);
  if (state.readingMode) setTimeout(() => tryFeature('updateReadingStripActive'), READING_STRIP_DELAY_MS);
  tryFeature('debouncedReapplyEpubHighlights');
  setTimeout(() => tryFeature('renderMarginMarks'), MARGIN_MARKS_DELAY_MS);
  try {
    for (const contents of rendition.getContents() ?? []) bindDocument(contents);
  } catch {
    // Handlers are attached at the next rendering.
  }
}

// `shown`: the size of the area the rendition was first shown in. A watcher's first report is of
// the size the area has when it starts: only one that differs from the size shown sizes the
// rendition again (which shows the section again).
function watchSize(rendition, shown) {
  resizeObserver?.disconnect();
  const area = document.getElementById('canvas-area');
  if (!area || typeof ResizeObserver !== 'function') return;
  let last = shown;
  resizeObserver = new ResizeObserver(() => {
    if (area.clientWidth === last.width && area.clientHeight === last.height) return;
    last = { width: area.clientWidth, height: area.clientHeight };
    if (state.fileType !== 'epub' || state.epubRendition !== rendition) return;
    const container = document.getElementById('epub-container');
    if (container) {
      container.style.width = `${area.clientWidth}px`;
      container.style.height = `${area.clientHeight}px`;
    }
    try {
      rendition.resize(FULL_WIDTH, area.clientHeight);
    } catch {
      // The next change of size tries again.
    }
    setTimeout(forceEpubSingleColumn, RESIZE_SINGLE_COLUMN_MS);
  });
  resizeObserver.observe(area);
}

function metadataTitle(metadata) {
  const title = metadata?.title || metadata?.['dc:title'] || metadata?.DC_title || '';
  return String(title).trim();
}

// The title, and the book's first creator as its author, each shown in the direction of its text.
async function takeTitle(book, stillWanted) {
  const pkg = book.orvelPackage;
  if (pkg?.creator?.text) state.bookAuthor = pkg.creator.text;
  try {
    let title = metadataTitle(book.packaging?.metadata ?? book.package?.metadata);
    if (!title) title = metadataTitle(await withTimeout(book.loaded.metadata, METADATA_WAIT_MS, 'metadata'));
    if (title && stillWanted()) setBookTitle(title);
  } catch {
    // The file name stays the title.
  }
  const header = document.getElementById('book-title');
  if (header && stillWanted() && pkg?.title) header.dir = pkg.title.dir;
}

// A book whose pages progress from right to left turns forward with the left arrow and the
// left-hand button; the buttons' names follow.
function setPageProgression(rightToLeft) {
  state.rightToLeft = rightToLeft;
  const [left, right] = document.querySelectorAll('#toolbar [data-click="prevPage"], #toolbar [data-click="nextPage"]');
  if (!left || !right) return;
  const turns = rightToLeft ? ['nextPage', 'prevPage'] : ['prevPage', 'nextPage'];
  for (const [button, turn] of [[left, turns[0]], [right, turns[1]]]) {
    const name = turn === 'nextPage' ? 'Next page' : 'Previous page';
    button.dataset.click = turn;
    button.setAttribute('aria-label', name);
    button.dataset.tip = name;
  }
}

// Contents entries whose link holds only an image are named by its alt text, else the link's title.
async function labelWordlessEntries(book, toc) {
  const wordless = [];
  const visit = (items) => {
    for (const item of items) {
      if (item?.href && !String(item.label ?? '').trim()) wordless.push(item);
      visit(tocChildren(item));
    }
  };
  visit(toc);
  const nav = [...(book.orvelPackage?.items?.values() ?? [])].find((item) => item.properties.includes('nav'));
  if (!wordless.length || !nav) return;
  try {
    const text = await book.archive.getText(`/${nav.path}`);
    const labels = wordlessEntryLabels(new DOMParser().parseFromString(text, 'application/xml'));
    for (const item of wordless) {
      const label = labels.get(item.href);
      if (label) item.label = label;
    }
  } catch {
    // The entries keep their dash.
  }
}

async function buildContents(book, rendition) {
  try {
    let toc = book.navigation?.toc;
    if (!toc) {
      try {
        toc = (await withTimeout(book.loaded.navigation, NAVIGATION_WAIT_MS, 'navigation'))?.toc;
      } catch {
        await book.loadNavigation(book.packaging);
        toc = book.navigation?.toc;
      }
    }
    await labelWordlessEntries(book, toc ?? []);
    buildEpubTOC(toc ?? [], rendition);
    state._tocLabelMap = tocLabelMap(toc ?? []);
  } catch {
    showNoContents();
  }
}

function failureText(failure) {
  if (failure instanceof BookRefusal) return failure.message;
  const message = String(failure?.message ?? failure ?? '');
  if (message.includes('Timeout') && message.includes('display')) return 'EPUB render timed out \u2014 try a different EPUB file';
  return `EPUB error: ${message.slice(0, ERROR_DETAIL_LENGTH)}`;
}

export async function loadEPUB(bytes) {
  const load = currentLoad();
  const stillWanted = () => Boolean(load?.isCurrent());
  try {
    setLoadMsg('Loading EPUB engine\u2026', 10);
    const ePub = await epubEngine();
    if (!stillWanted()) return;
    setLoadMsg('Parsing EPUB\u2026', 35);
    const book = await openEpubBook(ePub, bytes, {
      // The half-opened book goes with a reset as well.
      created: (opening) => {
        state.epubBook = opening;
      },
      laterRefusal: (opened, failure) => {
        if (state.epubBook === opened) notify(failureText(failure));
      },
    });
    if (!stillWanted()) return;
    showReaderMode('epub');
    setPageProgression(Boolean(book.orvelPackage?.rightToLeft));
    const container = document.getElementById('epub-container');
    container.replaceChildren();

    const { width, height } = readerSize();
    container.style.width = `${width}px`;
    container.style.height = `${height}px`;
    const rendition = renderEpub(book, container, height, bindDocument);
    state.epubRendition = rendition;
    rendition.on('relocated', onRelocated);

    setLoadMsg('Rendering\u2026', 55);
    // Hidden before the first display, so that epub.js measures the area at its real size.
    hideLoading();
    await withTimeout(firstDisplay(rendition), DISPLAY_TIMEOUT_MS, 'rendition.display');
    if (!stillWanted()) return;
    forceEpubSingleColumn();
    for (const delay of SINGLE_COLUMN_AGAIN_MS) setTimeout(forceEpubSingleColumn, delay);
    // Page 1 is on screen before the contents list, the title and the texts are made.
    await afterNextPaint();
    if (!stillWanted()) return;

    const spine = book.spine?.spineItems ?? [];
    state.totalPages = spine.length;
    const total = document.getElementById('page-total');
    if (total) total.textContent = `/ ${spine.length}`;
    const box = document.getElementById('page-input');
    if (box) box.max = String(spine.length);

    await takeTitle(book, stillWanted);
    rendition.on('rendered', () => onRendered(rendition));
    watchSize(rendition, { width, height });

    setLoadMsg('Building contents\u2026', 72);
    await buildContents(book, rendition);
    // Each step after page 1 is a short task of its own, so that the page answers between them.
    await yieldToPage();
    if (!stillWanted()) return;
    // The first display came before these: its contents row is marked, and its section gets what
    // every rendered section gets (styles, handlers, highlights).
    if (rendition.location) onRelocated(rendition.location);
    onRendered(rendition);
    await yieldToPage();
    if (!stillWanted()) return;

    setLoadMsg('Extracting text\u2026', 82);
    if (!(await extractEpubText(book, stillWanted))) return;

    setLoadMsg('Analysing\u2026', 92);
    try {
      await window.runNLP?.();
    } catch (failure) {
      console.error('NLP analysis failed:', failure);
    }
    if (!stillWanted()) return;

    tryFeature('updateStatus');
    tryFeature('updateMenuState');
    tryFeature('restoreHighlights');
    offerToLibrary(load);
    resumeLoad(load);
  } catch (failure) {
    if (!stillWanted()) {
      console.warn('an EPUB that was no longer wanted failed to load:', failure);
      return;
    }
    // epub.js rejects some failures with plain objects, which the console would show as [object Object].
    console.error('EPUB load error:', failure instanceof Error ? failure : String(failure?.message ?? failure));
    // The half-opened book goes with the reset, so page turns cannot show it over the drop zone.
    failLoad(load, failureText(failure));
  }
}

// Another book, or none: the EPUB view's size observer goes with the rendition.
const baseResetReader = window.resetReader;
if (typeof baseResetReader === 'function') {
  window.resetReader = (...args) => {
    resizeObserver?.disconnect();
    resizeObserver = null;
    setPageProgression(false);
    return baseResetReader(...args);
  };
}

Object.assign(window, { loadEPUB });

warmUpEpubSections();
