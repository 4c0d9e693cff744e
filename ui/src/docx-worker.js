// Converts a DOCX document away from the page's thread: { bytes } in (the checked archive,
// transferred), { rawText, markup } out (mammoth's raw text and its uncleaned markup, '' when the
// markup cannot be made), or { failed } when the raw text cannot be read.
import mammoth from 'mammoth';
import { convertDocx } from '../lib/reader/docx-book.js';

self.onmessage = async ({ data: { bytes } }) => {
  try {
    self.postMessage(await convertDocx(mammoth, bytes));
  } catch (failure) {
    self.postMessage({ failed: String(failure?.message ?? failure) });
  }
};
