// Taking the reader to a search hit in a book without pages: an EPUB's section is shown and the
// query's hits marked in its document, an HTML or Markdown book's one page is marked; either way the
// clicked hit is scrolled into view.
//
// A hit is an offset in the book's text, which is not the text of the document on screen (an EPUB
// section's text has its white space collapsed): it is found again there as the same occurrence of
// the query, counted from the start of its section.

import { occurrenceOfHit, offsetOfOccurrence } from '../../lib/annotations/book-search.js';
import { tryFeature } from '../chrome/features.js';
import { state } from '../chrome/state-record.js';
import { pageText } from './mark-painting.js';
import { markSearchHits } from './text-marks.js';

// A display that never settles still gets its marks.
const EPUB_DISPLAY_WAIT_MS = 1500;

// The element that holds the character at a raw offset of the page's text.
function elementAt(root, offset) {
  const { nodes } = pageText(root);
  const entry = nodes.find(({ start, end }) => start <= offset && offset < end) ?? nodes.at(-1);
  return entry?.node.parentElement ?? null;
}

function scrollingAncestor(element) {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if ((overflowY === 'auto' || overflowY === 'scroll') && node.scrollHeight > node.clientHeight) return node;
  }
  return document.scrollingElement;
}

// Brings the element to the middle of the view. An EPUB section's frame is as tall as its document
// and scrolls inside the reader's container, which the frame's own scrolling never moves.
function scrollToMiddle(target) {
  const frame = target.ownerDocument.defaultView?.frameElement;
  const scroller = frame ? scrollingAncestor(frame) : null;
  if (!scroller) {
    target.scrollIntoView({ block: 'center', behavior: 'instant' });
    return;
  }
  const top = frame.getBoundingClientRect().top + target.getBoundingClientRect().top;
  const view = scroller === document.scrollingElement ? { top: 0, height: window.innerHeight }
    : { top: scroller.getBoundingClientRect().top, height: scroller.clientHeight };
  scroller.scrollTo({ top: scroller.scrollTop + top - (view.top + view.height / 2), behavior: 'instant' });
}

// A section's frame grows to its document's height as its styles and fonts arrive, after it is shown:
// while it does (for a moment), the hit is brought back to the middle.
const SETTLE_MS = 1500;

function keepInMiddle(target) {
  scrollToMiddle(target);
  const frame = target.ownerDocument.defaultView?.frameElement;
  if (!frame || typeof ResizeObserver !== 'function') return;
  const watcher = new ResizeObserver(() => scrollToMiddle(target));
  watcher.observe(frame);
  setTimeout(() => watcher.disconnect(), SETTLE_MS);
}

// Marks the query in the page and scrolls to its occurrence of that index (the first mark when the
// page's text does not have that many).
async function markAndScroll(root, query, occurrence) {
  if (!root) return false;
  await markSearchHits(root, query);
  const offset = offsetOfOccurrence(pageText(root).raw, query, occurrence);
  const target = offset === null ? root.querySelector('mark.orvel-search') : elementAt(root, offset);
  if (target) keepInMiddle(target);
  return Boolean(target);
}

function shownSectionBody(index) {
  try {
    const contents = (state.epubRendition?.getContents() ?? []).find((item) => item?.sectionIndex === index);
    return contents?.document?.body ?? null;
  } catch {
    return null;
  }
}

function displayed(rendition, target) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, EPUB_DISPLAY_WAIT_MS);
    Promise.resolve()
      .then(() => rendition.display(target))
      .catch((failure) => console.warn('showing the section of a search hit failed:', failure))
      .finally(() => {
        clearTimeout(timer);
        resolve();
      });
  });
}

export async function showHitInEpub(hit) {
  const section = hit?.section;
  const rendition = state.epubRendition;
  if (!section || !rendition) return false;
  const occurrence = occurrenceOfHit(state.fullText.slice(section.start, section.end), hit.query, hit.pos - section.start);
  tryFeature('recordPageTurn');
  await displayed(rendition, section.index ?? section.href);
  return markAndScroll(shownSectionBody(section.index), hit.query, occurrence);
}

// The one page of an HTML or Markdown book: its text is the book's text.
export function showHitInPage(hit) {
  const page = document.querySelector('#txt-viewer > div');
  return markAndScroll(page, hit.query, occurrenceOfHit(state.fullText, hit.query, hit.pos));
}
