// CBZ comics: a ZIP of images, one page each, in natural order of their names. The archive stays
// open while the book is; each turn reads its one image from it, so only the image shown is ever
// decoded, and its address is released once it has loaded. Only the latest turn's image is shown.
// Pages are read through the archive caps: a page declared or inflating above them is refused on
// its own page, and the next turn goes on. The archive is read by slices of the file: its directory
// first, then each page when it is shown, the page after it read ahead meanwhile; a file made from
// bytes the page holds is read in those bytes the same way.

import { ArchiveTooLarge, openCappedZip, openSlicedZip } from '../../lib/archive/capped-zip.js';
import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { cleanFileName } from '../../lib/library/file-names.js';
import { heldBookBytes } from '../../lib/reader/book-file.js';
import { comicPageNames, imageType } from '../../lib/reader/comic-pages.js';
import { currentLoad, failLoad, offerToLibrary, resumeLoad } from './book-load.js';
import { tryFeature } from '../chrome/features.js';
import { hideLoading, notify, setLoadMsg, showLoading } from '../chrome/notifications.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';

const COVER = { width: 200, height: 280, quality: 0.8 };
const TEXTS = {
  noImages: 'No images found in CBZ',
  tooLarge: 'the comic is too large',
  pageTooLarge: (n) => `page ${n} is too large`,
};

let latestTurn = 0;
// The page read ahead: { zip, n, bytes } (bytes a promise, whose failure shows when it is turned to).
let ahead = null;

function readPage(zip, n) {
  const bytes = state._cbzFiles[n - 1].async('uint8array');
  bytes.catch(() => {});
  return { zip, n, bytes };
}

function pageBytes(zip, n) {
  const read = ahead?.zip === zip && ahead.n === n ? ahead : readPage(zip, n);
  const { length } = state._cbzFiles;
  ahead = n < length ? readPage(zip, n + 1) : null;
  return read.bytes;
}

async function entryUrl(entry, bytes = entry.async('uint8array')) {
  return URL.createObjectURL(new Blob([await bytes], { type: imageType(entry.name) }));
}

function pageImage(url, onSettled) {
  const image = new Image();
  Object.assign(image.style, {
    display: 'block', margin: '0 auto', maxWidth: '100%', maxHeight: '100vh', objectFit: 'contain',
  });
  const settle = () => {
    URL.revokeObjectURL(url);
    onSettled();
  };
  image.addEventListener('load', settle, { once: true });
  image.addEventListener('error', settle, { once: true });
  image.alt = '';
  image.src = url;
  return image;
}

function showPageNumber(n, content) {
  state.currentPage = n;
  const box = document.getElementById('page-input');
  if (box) box.value = String(n);
  document.getElementById('txt-viewer')?.replaceChildren(...content);
  window.updateProgress();
}

// Shows image n; a page that is not there changes nothing, and the page box, which may hold the
// number just typed, shows the page still shown. An entry that cannot be read leaves an empty page
// and says so; the next turn goes on from it.
export async function renderCBZPage(n) {
  const pages = state._cbzFiles;
  const zip = state._cbzZip;
  if (!pages?.length || !zip) return;
  if (!Number.isInteger(n) || n < 1 || n > pages.length) {
    const box = document.getElementById('page-input');
    if (box) box.value = String(state.currentPage);
    return;
  }
  const turn = ++latestTurn;
  const isLatest = () => turn === latestTurn && state._cbzZip === zip;
  showLoading('Loading page\u2026', 50);
  let url;
  try {
    url = await entryUrl(pages[n - 1], pageBytes(zip, n));
  } catch (failure) {
    if (!isLatest()) return;
    console.error('reading a CBZ page failed:', failure);
    showPageNumber(n, []);
    hideLoading();
    notify(`CBZ error: ${failure instanceof ArchiveTooLarge ? TEXTS.pageTooLarge(n) : sanitizeErrMsg(failure)}`);
    return;
  }
  if (!isLatest()) {
    URL.revokeObjectURL(url);
    return;
  }
  showPageNumber(n, [pageImage(url, () => {
    if (isLatest()) hideLoading();
  })]);
}

// The library cover: the first image drawn stretched onto 200 × 280. Any failure leaves none.
async function takeCover(zip, entry) {
  const url = await entryUrl(entry);
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = COVER.width;
    canvas.height = COVER.height;
    canvas.getContext('2d').drawImage(image, 0, 0, COVER.width, COVER.height);
    if (state._cbzZip === zip) state._cbzCoverDataUrl = canvas.toDataURL('image/jpeg', COVER.quality);
  } finally {
    URL.revokeObjectURL(url);
  }
}

// file: the comic's File; whole: answers once the whole file has been read for the load (false
// when the load has ended meanwhile).
export async function loadCBZ(file, whole) {
  const load = currentLoad();
  try {
    setLoadMsg('Reading CBZ\u2026', 10);
    ahead = null;
    const held = heldBookBytes(file);
    const zip = await (held ? openCappedZip(held) : openSlicedZip(file));
    if (!load?.isCurrent()) return;
    const pages = comicPageNames(zip.entries()).map((name) => zip.file(name));
    if (!pages.length) {
      failLoad(load, TEXTS.noImages);
      return;
    }
    showReaderMode('txt');
    state.fileType = 'cbz';
    state.totalPages = pages.length;
    state.currentPage = 1;
    const total = document.getElementById('page-total');
    if (total) total.textContent = `/ ${pages.length}`;
    document.getElementById('page-input')?.setAttribute('max', String(pages.length));
    state._cbzFiles = pages;
    state._cbzZip = zip;

    await renderCBZPage(1);
    if (!(await whole) || !load.isCurrent()) return;
    setBookTitle(cleanFileName(state.fileName));
    takeCover(zip, pages[0]).catch(() => {});
    window.updateProgress();
    tryFeature('updateStatus');
    tryFeature('updateMenuState');
    tryFeature('restoreHighlights');
    offerToLibrary(load);
    resumeLoad(load);
  } catch (failure) {
    console.error('CBZ error:', failure);
    failLoad(load, `CBZ error: ${failure instanceof ArchiveTooLarge ? TEXTS.tooLarge : sanitizeErrMsg(failure)}`);
  }
}

Object.assign(window, { loadCBZ, renderCBZPage });
