// What the reading area shows: the drop zone or a book in one of the three reader modes, and the
// book's title in the header.

import { cleanFileName } from '../../lib/library/file-names.js';
import { state } from '../chrome/state-record.js';

const TYPOGRAPHY_TIPS = {
  pdf: 'Typography (theme only \u2014 PDF text is part of the page image)',
  other: 'Typography \u2014 font, size, line spacing',
};

// What the header shows while no book is open.
const NO_BOOK_TITLE = 'Drop a book to begin';

export function showNoBookTitle() {
  state.bookTitle = '';
  const header = document.getElementById('book-title');
  if (header) header.textContent = NO_BOOK_TITLE;
}

export function setBookTitle(title) {
  state.bookTitle = title || cleanFileName(state.fileName);
  const header = document.getElementById('book-title');
  if (header) {
    header.textContent = state.bookTitle;
    // A title in a right-to-left script reads right to left.
    header.dir = 'auto';
  }
}

export function showDropZone(shown) {
  document.getElementById('drop-zone')?.classList.toggle('hidden', !shown);
}

export function removePdfPages() {
  for (const page of document.querySelectorAll('#canvas-area .pdf-page-wrap')) page.remove();
}

// mode: "pdf", "epub" or "txt".
export function showReaderMode(mode) {
  const epub = document.getElementById('epub-container');
  if (epub) epub.style.display = mode === 'epub' ? 'block' : 'none';
  const viewer = document.getElementById('txt-viewer');
  if (viewer) viewer.style.display = mode === 'txt' ? 'block' : 'none';
  if (mode === 'pdf') removePdfPages();

  const area = document.getElementById('canvas-area');
  if (area) {
    // The viewers of EPUB and text pages fill the area and scroll themselves; PDF pages stand in the
    // area's own padded, scrolling column.
    area.style.padding = mode === 'pdf' ? '' : '0';
    area.style.overflow = mode === 'epub' ? 'hidden' : 'auto';
    area.style.alignItems = mode === 'pdf' ? '' : 'stretch';
  }

  const pdfControls = document.getElementById('pdf-view-controls');
  if (pdfControls) pdfControls.hidden = mode !== 'pdf';
  const typography = document.getElementById('type-drawer-btn');
  if (typography) {
    typography.style.opacity = mode === 'pdf' ? '0.4' : '1';
    typography.setAttribute('data-tip', mode === 'pdf' ? TYPOGRAPHY_TIPS.pdf : TYPOGRAPHY_TIPS.other);
  }
  document.getElementById('font-family-row')?.classList.toggle('disabled', mode === 'pdf');
  const fontHint = document.getElementById('font-family-hint');
  if (fontHint) fontHint.hidden = mode !== 'pdf';
}

Object.assign(window, { setBookTitle, showReaderMode });
