// Going to a highlight's place, as the notes list does on a click: the EPUB location it was made
// at, or its page, and then its mark scrolled to the middle of the view.

import { isTextPageType } from '../../lib/library/book-types.js';
import { tryFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { epubDocuments } from '../reader/epub-rendition.js';
import { goToPage } from '../reader/navigation.js';
import { reapplyEpubHighlights } from './mark-painting.js';

// A display that never settles still gets its marks painted.
const EPUB_DISPLAY_WAIT_MS = 200;
const EPUB_REPAINT_AGAIN_MS = 250;
const EPUB_SCROLL_MS = 500;
const TEXT_SCROLL_MS = 120;

function markOf(root, id) {
  return root?.querySelector(`mark[data-orvel-hl="${CSS.escape(String(id))}"]`) ?? null;
}

function scrollToMark(mark) {
  mark?.scrollIntoView({ behavior: 'smooth', block: 'center' });
}

function repaintEpub() {
  try {
    reapplyEpubHighlights();
  } catch (failure) {
    console.warn('repainting the EPUB highlights failed:', failure);
  }
}

function afterEpubDisplay(hl) {
  repaintEpub();
  setTimeout(repaintEpub, EPUB_REPAINT_AGAIN_MS);
  setTimeout(() => {
    for (const doc of epubDocuments()) {
      const mark = markOf(doc, hl.id);
      if (mark) {
        scrollToMark(mark);
        return;
      }
    }
  }, EPUB_SCROLL_MS);
}

function jumpInEpub(hl) {
  const rendition = state.epubRendition;
  tryFeature('recordPageTurn');
  let settled = false;
  const settle = () => {
    if (settled) return;
    settled = true;
    afterEpubDisplay(hl);
  };
  const shown = rendition.display(hl.epubHref);
  if (shown && typeof shown.then === 'function') {
    shown.then(settle, (failure) => {
      settled = true;
      console.warn('showing the highlight\'s place failed:', failure);
      goToPage(hl.page);
    });
  } else {
    setTimeout(settle, EPUB_DISPLAY_WAIT_MS);
  }
}

export function jumpToHighlight(hl) {
  if (!hl) return;
  if (state.fileType === 'epub' && state.epubRendition && hl.epubHref) {
    try {
      jumpInEpub(hl);
      return;
    } catch (failure) {
      console.warn('showing the highlight\'s place failed:', failure);
    }
  } else if (isTextPageType(state.fileType)) {
    goToPage(hl.page);
    setTimeout(() => scrollToMark(markOf(document.getElementById('txt-viewer'), hl.id)), TEXT_SCROLL_MS);
    return;
  }
  goToPage(hl.page);
}

Object.assign(window, { jumpToHighlight });
