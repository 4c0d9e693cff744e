// The one book-markup sanitiser of the page, for every loader that shows a book's markup:
// sanitizeBookDocument(markup, parserType, dress) answers the cleaned text of a whole book document
// for a frame that parses it as parserType (BOOK_PARSER_TYPES of ui/lib/reader/book-markup.js),
// with the program's own additions of `dress(doc)` and its resources' addresses from `resolve`;
// sanitizeBookHtml(markup) answers book markup cleaned for the page itself, as a fragment to insert.

import createDOMPurify from 'dompurify';
import { createBookSanitizer } from '../../lib/reader/book-markup.js';

const sanitizer = createBookSanitizer(createDOMPurify, window);

export function sanitizeBookDocument(markup, parserType, dress = null, resolve = null) {
  return sanitizer.document(markup, parserType, dress, resolve);
}

export function sanitizeBookHtml(markup) {
  return sanitizer.fragment(markup);
}

Object.assign(window, { sanitizeBookDocument, sanitizeBookHtml });
