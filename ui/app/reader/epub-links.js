// Links inside a book document never move its frame or the reader's window: a place in the book is
// shown by the rendition, an address on the web or a mail address goes to the system's default
// handler, and anything else does nothing. The link is found on the event's composed path, so a
// link inside an SVG drawing or a shadow tree is found as surely as one in the document.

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

// `sectionPath()` answers the document's own path in the book; `showInBook(path)` shows a place of
// the book (a path with its fragment); `openOutside(address)` hands an address to the system.
export function guardLinks(doc, { sectionPath, showInBook, openOutside }) {
  const guard = (event) => {
    const link = linkOnPath(event);
    if (!link) return;
    event.preventDefault();
    // The book's own handlers and epub.js's link handling (which reads a base address the book
    // documents no longer have) stay out of it.
    event.stopPropagation();
    if (event.type !== 'click' || event.button !== 0) return;
    const target = bookLinkTarget(linkAddress(link), sectionPath());
    if (target?.inBook) showInBook(target.inBook);
    else if (target?.outside) openOutside(target.outside);
  };
  doc.addEventListener('click', guard, true);
  doc.addEventListener('auxclick', guard, true);
  doc.addEventListener('submit', (event) => event.preventDefault(), true);
}
