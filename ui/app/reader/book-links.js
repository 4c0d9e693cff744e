// Links inside a book never move the reader's window or a book's frame: a place in the book is
// shown by the reader, an address on the web or a mail address goes to the system's default
// handler, and anything else does nothing. One guard serves the EPUB frames' documents and the text
// pages' viewer alike. The link is found on the event's composed path, so a link inside an SVG
// drawing or a shadow tree is found as surely as one in the document.

import { BOOK_ID_PREFIX } from '../../lib/reader/book-markup.js';
import { bookLinkTarget } from '../../lib/reader/book-addresses.js';

const XLINK_NS = 'http://www.w3.org/1999/xlink';
const LINK_NAMES = new Set(['a', 'area']);

function linkOnPath(event) {
  for (const node of event.composedPath()) {
    if (node.nodeType !== 1 || !LINK_NAMES.has(node.localName)) continue;
    if (node.hasAttribute('href') || node.hasAttributeNS(XLINK_NS, 'href')) return node;
  }
  return null;
}

function linkAddress(link) {
  return link.getAttribute('href') ?? link.getAttributeNS(XLINK_NS, 'href');
}

// An address on the web or a mail address, to the system's default handler.
export function openOutside(address) {
  Promise.resolve(window.OrvelNative?.openUrl(address)).catch((failure) => console.error('opening a link failed:', failure));
}

// `follow(address)` does what a left click on a link of `root` (a document or an element) does;
// nothing else of the click happens.
function guardLinks(root, follow) {
  const guard = (event) => {
    const link = linkOnPath(event);
    if (!link) return;
    event.preventDefault();
    // The book's own handlers and epub.js's link handling (which reads a base address the book
    // documents no longer have) stay out of it.
    event.stopPropagation();
    if (event.type === 'click' && event.button === 0) follow(linkAddress(link));
  };
  root.addEventListener('click', guard, true);
  root.addEventListener('auxclick', guard, true);
  root.addEventListener('submit', (event) => event.preventDefault(), true);
}

// An EPUB section's document. `sectionPath()` answers the document's own path in the book;
// `showInBook(path)` shows a place of the book (a path with its fragment).
export function guardEpubLinks(doc, { sectionPath, showInBook }) {
  guardLinks(doc, (address) => {
    const target = bookLinkTarget(address, sectionPath());
    if (target?.inBook) showInBook(target.inBook);
    else if (target?.outside) openOutside(target.outside);
  });
}

// The text pages' viewer, whose book markup has its ids and names prefixed: "#name" scrolls to the
// element so named on the page; other places in the book are not pages of their own, so they do
// nothing.
export function guardPageLinks(viewer) {
  guardLinks(viewer, (address) => {
    const text = String(address ?? '').trim();
    if (text.startsWith('#')) {
      if (text.length > 1) scrollToAnchor(viewer, text.slice(1));
      return;
    }
    const target = bookLinkTarget(text, '/');
    if (target?.outside) openOutside(target.outside);
  });
}

function scrollToAnchor(viewer, fragment) {
  let name = fragment;
  try {
    name = decodeURIComponent(fragment);
  } catch {
    // A fragment that is no valid escape is its own name.
  }
  const prefixed = `${BOOK_ID_PREFIX}${name}`;
  const target = Array.from(viewer.querySelectorAll('[id], [name]'))
    .find((element) => element.id === prefixed || element.getAttribute('name') === prefixed);
  target?.scrollIntoView({ block: 'start' });
}
