// The DOCX loader: mammoth, in a worker, gives the document's raw text (for analysis and search) and
// its markup (for display), which is cleaned by the book-markup sanitiser and shown as pages of 8 blocks; a
// document whose markup cannot be made is shown as 600-word text pages. Chapters start at their
// headings. mammoth is handed the document only once every part has passed the archive caps and
// the XML rules.

import { sanitizeErrMsg } from '../../lib/chrome/error-text.js';
import { docxChapterSteps, markupPageSteps } from '../../lib/reader/text-pages.js';
import { parseHtmlSteps } from '../../lib/reader/markup-text.js';
import { ArchiveTooLarge } from '../../lib/archive/capped-zip.js';
import {
  CORE_PROPERTIES_PART, checkedDocxArchive, cleanedMarkupSteps, convertDocx, docxContainer, docxCoreProperties, markupHeadings,
} from '../../lib/reader/docx-book.js';
import { currentLoad, failLoad } from './book-load.js';
import { documentLibrary } from './book-engines.js';
import { askWorker } from './worker-answer.js';
import { sanitizeBookHtml } from './book-sanitizer.js';
import {
  buildTxtTOC, openHtml, paginateTxt, readInSlices, showFirstTextPage, takeMarkupPages,
} from './text-pages.js';
import { setLoadMsg } from '../chrome/notifications.js';
import { setBookTitle, showReaderMode } from './reader-view.js';
import { state } from '../chrome/state-record.js';

const TEXTS = {
  legacy: 'Legacy .doc files are not supported. Please save the document as .docx and try again.',
  notDocx: 'Not a valid .docx file.',
  empty: 'DOCX appears empty or unreadable',
  tooLarge: 'the document is too large',
};
const MIN_TEXT_LENGTH = 10;

const parseXml = (text) => new DOMParser().parseFromString(text, 'application/xml');

// The cleaned markup as text, for the pages to be cut from; each page is cleaned again when shown.
function cleanMarkup(markup) {
  const holder = document.createElement('div');
  holder.append(sanitizeBookHtml(markup));
  return holder.innerHTML;
}

// The converter's markup cleaned in slices; undefined once another book has been opened.
async function cleanedInSlices(load, markup) {
  const doc = await readInSlices(load, parseHtmlSteps(markup, { openHtml }));
  return doc && readInSlices(load, cleanedMarkupSteps(doc, cleanMarkup));
}

const WORKER_URL = '/assets/docx-worker.js';

// { rawText, markup } of the checked archive (see convertDocx), converted in a worker that is handed
// the archive, or on the page where no worker can be had or the worker fails (a damaged document
// then fails here, as it always does); null once the load is no longer current.
async function convertedDocument(load, { mammoth, JSZip, bytes, checked }) {
  const answer = await askWorker(WORKER_URL, { bytes: checked }, load, { transfer: [checked], name: 'DOCX worker' })
    .catch((failure) => {
      console.warn('the DOCX worker failed; converting on the page:', failure);
      return null;
    });
  if (!load?.isCurrent()) return null;
  if (answer) return answer;
  // A worker that took the archive and failed leaves it detached: it is made again.
  return convertDocx(mammoth, checked.byteLength ? checked : await checkedDocxArchive(JSZip, bytes));
}

export async function loadDOCX(bytes) {
  const load = currentLoad();
  setLoadMsg('Loading DOCX engine\u2026', 20);
  showReaderMode('txt');
  const container = docxContainer(bytes);
  if (container !== 'zip') {
    failLoad(load, container === 'legacy' ? TEXTS.legacy : TEXTS.notDocx);
    return;
  }
  try {
    const mammoth = await documentLibrary('DOCX', 'mammoth');
    const JSZip = await documentLibrary('DOCX', 'JSZip');
    if (!load?.isCurrent()) return;
    setLoadMsg('Extracting document\u2026', 40);
    let coreXml = '';
    const checked = await checkedDocxArchive(JSZip, bytes, {
      onXmlPart: (name, text) => {
        if (name === CORE_PROPERTIES_PART) coreXml = text;
      },
    });
    if (!load?.isCurrent()) return;
    const converted = await convertedDocument(load, { mammoth, JSZip, bytes, checked });
    if (!converted || !load?.isCurrent()) return;
    const { rawText } = converted;
    if (!rawText || rawText.trim().length < MIN_TEXT_LENGTH) {
      failLoad(load, TEXTS.empty);
      return;
    }
    setLoadMsg('Parsing structure\u2026', 60);
    // A long document's markup is parsed, cleaned, parsed again and cut into pages in slices, the
    // page answering between them.
    const markup = converted.markup ? await cleanedInSlices(load, converted.markup) : '';
    if (markup === undefined) return;
    // The document's own title and author, as an EPUB's metadata gives them.
    const { title, author } = docxCoreProperties(coreXml, parseXml);
    if (title) setBookTitle(title);
    state.bookAuthor = author;
    state.fullText = rawText;
    state._cachedWordCount = null;
    const doc = markup ? await readInSlices(load, parseHtmlSteps(markup, { openHtml })) : null;
    if (!load?.isCurrent()) return;
    const chapters = await readInSlices(load, docxChapterSteps(rawText, doc ? markupHeadings(markup, () => doc) : []));
    if (!chapters) return;
    state.chapterTexts = chapters;
    state._docxHtml = markup;

    setLoadMsg('Building structure\u2026', 75);
    if (doc) {
      const pages = await readInSlices(load, markupPageSteps(doc, markup));
      if (!pages) return;
      takeMarkupPages(pages);
    } else {
      paginateTxt(rawText, '');
    }
    buildTxtTOC(chapters);
    await showFirstTextPage(load, 95);
  } catch (failure) {
    console.error('DOCX error:', failure);
    failLoad(load, `DOCX error: ${failure instanceof ArchiveTooLarge ? TEXTS.tooLarge : sanitizeErrMsg(failure)}`);
  }
}

Object.assign(window, { loadDOCX });
