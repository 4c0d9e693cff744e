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

// The book's resources by path, each given its blob: address only when a document first asks for
// it (`ready(paths)`), so page 1 waits for its own resources and not for the whole book's. A style
// sheet is made after the resources it loads (which may be sheets it imports).
function resourceAddresses(capped, pkg) {
  const items = new Map();
  for (const item of pkg.items.values()) {
    if (item.path && !DOCUMENT_TYPES.has(item.type) && !pkg.leftOut.has(item.path) && !items.has(item.path)) items.set(item.path, item);
  }
  const substitutes = imageSubstitutes(pkg);
  const addresses = new Map();
  const making = new Map();
  const stored = (path) => (substitutes.has(path) && items.has(substitutes.get(path)) ? substitutes.get(path) : path);
  const resolveFrom = (fromPath) => (address) => {
    const target = containerPath(address, fromPath);
    const found = target && addresses.get(stored(target.path));
    return found ? `${found}${target.fragment}` : null;
  };
  // The paths a text's addresses lead to, as resolved from `fromPath`.
  const wantedBy = (fromPath, clean) => {
    const wanted = new Set();
    clean((address) => {
      const target = containerPath(address, fromPath);
      if (target) wanted.add(target.path);
      return null;
    });
    return wanted;
  };
  // `chain`: the sheets whose imports led here, which are not waited for (a sheet importing itself).
  async function make(item, chain) {
    if (item.type === 'text/css') {
      const css = await capped.file(item.path)?.async('string');
      if (css === undefined) return null;
      await ready(wantedBy(item.path, (resolve) => cleanBookCss(css, isStyleAddress, resolve)), new Set([...chain, item.path]));
      return new Blob([cleanBookCss(css, isStyleAddress, resolveFrom(item.path))], { type: 'text/css' });
    }
    const font = pkg.fonts.get(item.path);
    return fileBlob(capped, item.path, item.type, font && ((bytes) => deobfuscate(bytes, font.algorithm, font.key)));
  }
  function madeOnce(path, chain) {
    if (!making.has(path)) {
      making.set(path, make(items.get(path), chain).then((blob) => {
        if (blob) addresses.set(path, URL.createObjectURL(blob));
      }, (failure) => console.warn('a resource of the book cannot be read:', failure)));
    }
    return making.get(path);
  }
  // Every resource of `paths` made, all at once.
  async function ready(paths, chain = new Set()) {
    const wanted = new Set([...paths].map(stored).filter((path) => items.has(path) && !chain.has(path)));
    await Promise.all([...wanted].map((path) => madeOnce(path, chain)));
  }
  return { addresses, resolveFrom, ready, wantedBy };
}

// Before the book is opened: epub.js's replacements give way to the reader's. `pkg` is what
// readBookPackage read. Once the book has opened, `book.orvelResourcesFor(path, clean)` makes the
// resources that `clean(resolve)` asks `resolve` for (addresses as the document at `path` writes
// them), and `book.orvelResolveFrom(path)` then answers their addresses (for the sanitiser); every
// blob: address made goes with the book.
export function resolveResourcesOurselves(book, capped, pkg) {
  book.replacements = async () => {
    substituteSpineItems(book, pkg);
    const { addresses, resolveFrom, ready, wantedBy } = resourceAddresses(capped, pkg);
    const pathOf = (path) => containerPath(path ?? '', '')?.path ?? '';
    book.orvelResolveFrom = (path) => resolveFrom(pathOf(path));
    book.orvelResourcesFor = (path, clean) => ready(wantedBy(pathOf(path), clean));
    const destroy = book.destroy.bind(book);
    book.destroy = () => {
      for (const address of new Set(addresses.values())) URL.revokeObjectURL(address);
      addresses.clear();
      return destroy();
    };
  };
}
