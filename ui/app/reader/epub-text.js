// An EPUB's contents list and its text: one chapter per spine item with enough text, read through
// epub.js (so through the same sanitising hook as what is shown), else straight from the archive,
// else from the documents on screen.

import { cleanChapterTitle } from '../../lib/library/file-names.js';
import { gatherChapters, tocChildren } from '../../lib/reader/epub-book.js';
import { boundMarkup } from '../../lib/reader/markup-bounds.js';
import { state } from '../chrome/state-record.js';
import { nextFrame, yieldToPageAndTimers } from '../chrome/yield-to-page.js';

const SECTION_LOAD_TIMEOUT_MS = 8000;
const MIN_FRAME_TEXT = 50;
const TEXT_SLICE_MS = 16;
// A display that never settles holds the reading of the texts no longer than this.
const DISPLAY_FIRST_MS = 2000;

// Settles like the promise, or rejects with "Timeout: {label}" after ms milliseconds.
export function withTimeout(promise, ms, label) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`Timeout: ${label}`)), ms);
  });
  return Promise.race([Promise.resolve(promise), timeout]).finally(() => clearTimeout(timer));
}

function greyLine(text) {
  const line = document.createElement('p');
  line.className = 'sidebar-empty';
  line.textContent = text;
  return line;
}

export function showNoContents(text = 'No contents available') {
  document.getElementById('toc-list')?.replaceChildren(greyLine(text));
}

const LEVEL_CLASSES = ['', 'lvl2', 'lvl3'];

function contentsRow(item, rendition, level) {
  const row = document.createElement('div');
  row.className = `toc-item ${LEVEL_CLASSES[Math.min(level, 2)]}`.trim();
  row.textContent = String(item?.label ?? '').trim() || String(item?.title ?? '').trim() || '\u2014';
  if (item?.href) {
    row.dataset.href = item.href;
    row.addEventListener('click', () => {
      Promise.resolve()
        .then(() => rendition.display(item.href))
        .catch((failure) => console.error('showing a contents entry failed:', failure));
      for (const other of document.querySelectorAll('#toc-list .toc-item')) other.classList.remove('active');
      row.classList.add('active');
    });
  }
  return row;
}

export function buildEpubTOC(toc, rendition, container, level = 0) {
  let list = container;
  if (!list) {
    list = document.getElementById('toc-list');
    if (!list) return;
    list.replaceChildren();
    if (!toc?.length) {
      list.append(greyLine('No table of contents available'));
      return;
    }
  }
  for (const item of toc ?? []) {
    list.append(contentsRow(item, rendition, level));
    const children = tocChildren(item);
    if (children.length) buildEpubTOC(children, rendition, list, level + 1);
  }
}

function bodyOf(element) {
  if (!element) return null;
  if (element.localName === 'body') return element;
  return element.getElementsByTagName?.('body')?.[0] ?? element.querySelector?.('body') ?? element;
}

// A section the rendition is showing meanwhile (a page turn, a contents entry) is shown before the
// reading goes on: each step of its display would otherwise wait behind a slice of the reading.
async function afterDisplays(rendition) {
  const deadline = performance.now() + DISPLAY_FIRST_MS;
  while (rendition?.q?.running && performance.now() < deadline) await nextFrame();
}

// The sections are loaded and read in slices of about a frame's time, the page having its turn in
// between (a page turn meanwhile is answered at once); a book replaced meanwhile is read no further
// (null). A turn given after every section cost more than reading a short one.
async function spineTexts(book, stillWanted) {
  const sections = [];
  let sliceStart = performance.now();
  for (const [index, item] of (book.spine?.spineItems ?? []).entries()) {
    if (performance.now() - sliceStart >= TEXT_SLICE_MS) {
      await yieldToPageAndTimers();
      await afterDisplays(state.epubRendition);
      if (!stillWanted()) return null;
      sliceStart = performance.now();
    }
    try {
      const contents = await withTimeout(item.load(book.load.bind(book)), SECTION_LOAD_TIMEOUT_MS, 'section load');
      sections.push({ text: bodyOf(contents)?.textContent ?? '', href: item.href, idref: item.idref, linked: true, index });
    } catch (failure) {
      console.warn('an EPUB section gave no text:', failure);
    } finally {
      try {
        item.unload();
      } catch {
        // Nothing was loaded.
      }
    }
  }
  return sections;
}

// The archive's own entries, parsed by the page's parser (which runs nothing and loads nothing),
// within the attribute bound of every book's markup.
async function archiveTexts(book) {
  const zip = book.archive?.zip;
  if (!zip) return [];
  const sections = [];
  for (const [index, item] of (book.spine?.spineItems ?? []).entries()) {
    const path = String(item.url || item.href || '').replace(/^\//, '');
    try {
      const entry = zip.file(path) ?? zip.file(decodeURI(path));
      if (!entry) continue;
      const doc = new DOMParser().parseFromString(boundMarkup(await entry.async('string')).markup, 'text/html');
      sections.push({ text: doc.body?.textContent ?? '', href: path, idref: item.idref, linked: false, index });
    } catch {
      // An entry that cannot be read gives no text.
    }
  }
  return sections;
}

function frameTexts() {
  const texts = [];
  for (const frame of document.querySelectorAll('#epub-container iframe')) {
    try {
      const text = frame.contentDocument?.body?.textContent?.trim() ?? '';
      if (text.length > MIN_FRAME_TEXT) texts.push(text);
    } catch {
      // A frame that went away meanwhile.
    }
  }
  return texts.map((text) => `${text}\n\n`).join('').trim();
}

// Fills state.fullText, state.chapterTexts and state.epubSections; answers false when `stillWanted` says the book was
// replaced meanwhile (nothing is set then).
export async function extractEpubText(book, stillWanted = () => true) {
  try {
    const labels = state._tocLabelMap ?? {};
    const linked = await spineTexts(book, stillWanted);
    if (!linked || !stillWanted()) return false;
    let gathered = gatherChapters(linked, labels, cleanChapterTitle);
    if (!gathered.fullText) gathered = gatherChapters(await archiveTexts(book), labels, cleanChapterTitle);
    if (!stillWanted()) return false;
    if (!gathered.fullText) gathered = { fullText: frameTexts(), chapters: [], sections: [] };
    state.fullText = gathered.fullText;
    state.chapterTexts = gathered.chapters;
    state.epubSections = gathered.sections;
    state._cachedWordCount = null;
  } catch (failure) {
    console.error('extracting the EPUB text failed:', failure);
  }
  return stillWanted();
}

Object.assign(window, { extractEpubText, buildEpubTOC, withTimeout });
