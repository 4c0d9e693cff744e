// epub.js reads every file of a book (container, package, contents, sections, style sheets, images)
// from its archive object. Here that archive reads through the capped view of the book (each entry
// up to its declared size, at most 64 MiB; the whole book 256 MiB; XML that defines entities
// refused; a section's elements at most 256 attributes), and a read that fails rejects: epub.js's own request drops a failed read and waits for
// ever, which left the reader at "EPUB render timed out" while the inflation went on.

import { ArchiveTooLarge } from '../../lib/archive/capped-zip.js';
import { boundMarkup } from '../../lib/reader/markup-bounds.js';
import { XmlRefusal } from '../../lib/reader/xml-text.js';

const extensionOf = (url) => /\.([^./]*)$/.exec(String(url).split(/[?#]/)[0])?.[1] ?? '';

const notFound = (url) => Promise.reject(new Error(`File not found in the epub: ${url}`));

// The sections' markup, which epub.js parses as it reads it: attributes past the bound of every
// book's markup are left out of the text first, so that the parser never makes them.
const MARKUP_KINDS = new Set(['xhtml', 'html', 'htm']);

// The archive's reads as epub.js makes them, failures passed on (to `onRefused` as well, for a
// refusal by the caps or the XML rules).
function cappedReads(archive, capped, onRefused) {
  archive.zip = capped;
  const reported = (promise) => promise?.catch((failure) => {
    if (failure instanceof ArchiveTooLarge || failure instanceof XmlRefusal) onRefused(failure);
    throw failure;
  });
  const getBlob = archive.getBlob.bind(archive);
  const getText = archive.getText.bind(archive);
  const getBase64 = archive.getBase64.bind(archive);
  archive.getBlob = (url, mimeType) => reported(getBlob(url, mimeType));
  archive.getText = (url) => reported(getText(url));
  archive.getBase64 = (url, mimeType) => reported(getBase64(url, mimeType));

  archive.request = (url, type) => {
    const kind = type || extensionOf(url);
    const response = kind === 'blob' ? archive.getBlob(url)
      : archive.getText(url)?.then((text) => (MARKUP_KINDS.has(kind) ? boundMarkup(text).markup : text));
    return response ? response.then((read) => archive.handleResponse(read, kind)) : notFound(url);
  };

  archive.createUrl = (url, options) => {
    if (url in archive.urlCache) return Promise.resolve(archive.urlCache[url]);
    const response = options?.base64
      ? archive.getBase64(url)
      : archive.getBlob(url)?.then((blob) => URL.createObjectURL(blob));
    if (!response) return notFound(url);
    return response.then((address) => {
      archive.urlCache[url] = address;
      return address;
    });
  };
}

// An archive of no entries: its end record alone.
const EMPTY_ZIP = Uint8Array.from([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]);

// Before the book is opened: epub.js makes its archive of no entries (its own ZIP library never
// sees the book's), and every read of it goes through `capped`.
export function readEpubThroughCaps(book, capped, onRefused) {
  const unarchive = book.unarchive.bind(book);
  book.unarchive = async () => {
    const opened = await unarchive(EMPTY_ZIP);
    cappedReads(book.archive, capped, onRefused);
    return opened;
  };
}
