// The one book-markup sanitiser of the page, for every loader that shows a book's markup:
// sanitizeBookDocument(markup, parserType) answers the cleaned text of a whole book document for a
// frame that parses it as parserType (BOOK_PARSER_TYPES of ui/lib/reader/book-markup.js);
// sanitizeBookHtml(markup) answers book markup cleaned for the page itself, as a fragment to insert.

import createDOMPurify from 'dompurify';
import { createBookSanitizer } from '../../lib/reader/book-markup.js';

const sanitizer = createBookSanitizer(createDOMPurify, window);

export function sanitizeBookDocument(markup, parserType) {
  return sanitizer.document(markup, parserType);
}

export function sanitizeBookHtml(markup) {
  return sanitizer.fragment(markup);
}

Object.assign(window, { sanitizeBookDocument, sanitizeBookHtml });
