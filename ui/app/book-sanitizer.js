// The one book-markup sanitiser of the page, for every loader that shows a book's markup.

import createDOMPurify from 'dompurify';
import { createBookSanitizer } from '../lib/book-markup.js';

export const bookSanitizer = createBookSanitizer(createDOMPurify, window);
