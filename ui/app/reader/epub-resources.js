// A book's resources as the reader gives them to its documents, in place of epub.js's own
// replacements (which swapped addresses in each document's text by matching their spelling: an
// address from the container's root, or one that climbed above it, was missed or mangled into
// "../../blob:…"). Here every address is resolved against the container the standard's way
// (epub-package.js) and looked up among the book's resources: images in a format the engine cannot
// show take the image their fallback chain ends in, obfuscated fonts are undone, and the book's
// style sheets are cleaned (outside addresses, EPUB prefixed properties) with their own addresses
// resolved from where each sheet stands. Spine items the reader cannot show take the item of their
// fallback chain, or show that they cannot be shown; a book whose documents are encrypted is refused.

import {
  containerPath, deobfuscate, imageSubstitutes, isObfuscation, obfuscationKey, readEncryption, readPackage, spineSubstitutes,
} from '../../lib/reader/epub-package.js';
import { isStyleAddress } from '../../lib/reader/book-addresses.js';
import { cleanBookCss } from '../../lib/reader/book-css.js';

const CONTAINER_FILE = 'META-INF/container.xml';
const ENCRYPTION_FILE = 'META-INF/encryption.xml';
const CONTAINER_NS = 'urn:oasis:names:tc:opendocument:xmlns:container';
const DOCUMENT_TYPES = new Set(['application/xhtml+xml', 'text/html']);
const XHTML_NS = 'http://www.w3.org/1999/xhtml';

export const DRM_TEXT = 'This book is protected by DRM and cannot be opened.';
export const CANNOT_SHOW_TEXT = 'This section cannot be shown.';

// Refusals whose text is the whole message the reader shows.
export class BookRefusal extends Error {}

const parseXml = (text) => new DOMParser().parseFromString(text, 'application/xml');

async function readXml(capped, path) {
  const entry = capped.file(path);
  return entry ? parseXml(await entry.async('string')) : null;
}

const sha1 = (bytes) => crypto.subtle.digest('SHA-1', bytes);

// What the reader reads from the container before epub.js opens the book: the package, and the
// resources that encryption.xml lists (the fonts it can undo, by path, with their keys; the others
// left out), refusing a book whose spine items are encrypted. Null when there is no package to read
// (epub.js then fails the book with its own reason).
export async function readBookPackage(capped) {
  const container = await readXml(capped, CONTAINER_FILE);
  const rootfile = container?.getElementsByTagNameNS(CONTAINER_NS, 'rootfile')[0]?.getAttribute('full-path');
  const opfPath = rootfile ? containerPath(rootfile, '')?.path : null;
  const opf = opfPath ? await readXml(capped, opfPath) : null;
  if (!opf?.documentElement || opf.getElementsByTagName('parsererror').length) return null;
  const pkg = readPackage(opf, opfPath);
  const listed = readEncryption(await readXml(capped, ENCRYPTION_FILE));
  const spinePaths = new Set(pkg.spineIds.map((id) => pkg.items.get(id)?.path).filter(Boolean));
  if (listed.some(({ path }) => spinePaths.has(path))) throw new BookRefusal(DRM_TEXT);
  const fonts = new Map();
  const leftOut = new Set();
  for (const { path, algorithm } of listed) {
    const key = isObfuscation(algorithm) ? await obfuscationKey(algorithm, pkg, sha1) : null;
    if (key) fonts.set(path, { algorithm, key });
    else leftOut.add(path);
  }
  return { ...pkg, opfPath, fonts, leftOut };
}

function cannotShowDocument() {
  const doc = document.implementation.createDocument(XHTML_NS, 'html', null);
  const head = doc.createElementNS(XHTML_NS, 'head');
  const body = doc.createElementNS(XHTML_NS, 'body');
  const line = doc.createElementNS(XHTML_NS, 'p');
  line.textContent = CANNOT_SHOW_TEXT;
  body.append(line);
  doc.documentElement.append(head, body);
  return doc;
}

// Spine positions whose item cannot be shown take their substitute, or a document saying so.
function substituteSpineItems(book, pkg) {
  const { spine } = book;
  for (const [index, instead] of spineSubstitutes(pkg)) {
    const section = spine.spineItems[index];
    if (!section) continue;
    if (instead) {
      section.href = instead.href;
      section.url = book.resolve(instead.href, true);
      section.canonical = book.canonical(instead.href);
      section.properties = (section.properties ?? []).filter((property) => property !== 'scripted');
    } else {
      section.load = function loadCannotShow() {
        if (!this.contents) {
          this.document = cannotShowDocument();
          this.contents = this.document.documentElement;
        }
        return Promise.resolve(this.contents);
      };
    }
  }
  // A document that stands in the spine more than once is found at its first place.
  for (let index = spine.spineItems.length - 1; index >= 0; index -= 1) {
    const { href } = spine.spineItems[index];
    for (const key of new Set([href, decodeURI(href), encodeURI(href)])) spine.spineByHref[key] = index;
  }
}

async function fileBlob(capped, path, type, transform) {
  const entry = capped.file(path);
  if (!entry) return null;
  const bytes = await entry.async('uint8array');
  return new Blob([transform ? transform(bytes) : bytes], type ? { type } : {});
}

// The book's resources by path: a blob: address for each of its items that is no document.
async function resourceAddresses(capped, pkg) {
  const addresses = new Map();
  const sheets = [];
  for (const item of pkg.items.values()) {
    if (!item.path || DOCUMENT_TYPES.has(item.type) || pkg.leftOut.has(item.path) || addresses.has(item.path)) continue;
    if (item.type === 'text/css') {
      sheets.push(item);
      continue;
    }
    const font = pkg.fonts.get(item.path);
    try {
      const blob = await fileBlob(capped, item.path, item.type, font && ((bytes) => deobfuscate(bytes, font.algorithm, font.key)));
      if (blob) addresses.set(item.path, URL.createObjectURL(blob));
    } catch (failure) {
      console.warn('a resource of the book cannot be read:', failure);
    }
  }
  for (const [path, instead] of imageSubstitutes(pkg)) if (addresses.has(instead)) addresses.set(path, addresses.get(instead));
  const resolveFrom = (fromPath) => (address) => {
    const target = containerPath(address, fromPath);
    const found = target && addresses.get(target.path);
    return found ? `${found}${target.fragment}` : null;
  };
  // Sheets after the resources they load, each after the sheets before it (which it may import).
  for (const sheet of sheets) {
    try {
      const css = await capped.file(sheet.path)?.async('string');
      if (css === undefined) continue;
      const cleaned = cleanBookCss(css, isStyleAddress, resolveFrom(sheet.path));
      addresses.set(sheet.path, URL.createObjectURL(new Blob([cleaned], { type: 'text/css' })));
    } catch (failure) {
      console.warn('a style sheet of the book cannot be read:', failure);
    }
  }
  return { addresses, resolveFrom };
}

// Before the book is opened: epub.js's replacements give way to the reader's. `pkg` is what
// readBookPackage read. Once the book has opened, `book.orvelResolveFrom(path)` answers the
// resolver of the addresses of the document at `path` (for the sanitiser); every blob: address
// made goes with the book.
export function resolveResourcesOurselves(book, capped, pkg) {
  book.replacements = async () => {
    substituteSpineItems(book, pkg);
    const { addresses, resolveFrom } = await resourceAddresses(capped, pkg);
    book.orvelResolveFrom = (path) => resolveFrom(containerPath(path ?? '', '')?.path ?? '');
    const destroy = book.destroy.bind(book);
    book.destroy = () => {
      for (const address of new Set(addresses.values())) URL.revokeObjectURL(address);
      addresses.clear();
      return destroy();
    };
  };
}
