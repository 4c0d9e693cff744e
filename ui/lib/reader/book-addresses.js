// What an address inside a book may be. A book may load from itself (relative addresses, which
// resolve into its archive or to the program, and the blob: addresses its resources are given) and
// show images and fonts written inline as data: addresses; its links may lead into the book, to the
// web and to mail. Nothing else: no script address, no data: document, no other host.

// Characters that browsers drop from an address before reading its scheme ("java\tscript:").
const IGNORED_CHARACTERS = /[\u0000-\u0020\u007f\u00a0\u1680\u180e\u2000-\u2029\u205f\u3000\ufeff]/g;
const LINK_SCHEMES = new Set(['http', 'https', 'mailto']);
const IMAGE_DATA = /^data:image\//;
// Fonts arrive under their own types, and under the older application/ names books still use.
const FONT_DATA = /^data:(?:font\/|application\/(?:x-)?font|application\/vnd\.ms-(?:fontobject|opentype)|application\/octet-stream)/;

function compact(address) {
  return String(address ?? '').replace(IGNORED_CHARACTERS, '').toLowerCase();
}

// The address's scheme in lower case, '' when it has none.
export function addressScheme(address) {
  return /^([a-z][a-z0-9+.-]*):/.exec(compact(address))?.[1] ?? '';
}

// A relative address without a host of its own: a place in the book (or the program).
export function isBookAddress(address) {
  const text = compact(address);
  return !/^[a-z][a-z0-9+.-]*:/.test(text) && !/^[\\/]{2}/.test(text);
}

export function isLinkAddress(address) {
  return isBookAddress(address) || LINK_SCHEMES.has(addressScheme(address));
}

// An address the book's documents may load: `image` and `font` also admit data: addresses of
// those types.
export function isLoadAddress(address, { image = false, font = false } = {}) {
  if (isBookAddress(address)) return true;
  const text = compact(address);
  if (text.startsWith('blob:')) return true;
  return (image && IMAGE_DATA.test(text)) || (font && FONT_DATA.test(text));
}

// What markup shown in the program's own page may load: the book's own relative addresses and
// inline images; nothing from outside, not even the book's blob: resources.
export function isInlineSource(address) {
  return isBookAddress(address) || IMAGE_DATA.test(compact(address));
}

// Addresses in CSS are images or fonts.
export const isStyleAddress = (address) => isLoadAddress(address, { image: true, font: true });

// The addresses of a srcset attribute's image candidates, read as the HTML standard reads them (a
// candidate's address ends at white space; commas at its end separate candidates).
export function srcsetAddresses(srcset) {
  const text = String(srcset ?? '');
  const addresses = [];
  let at = 0;
  while (at < text.length) {
    while (at < text.length && /[\s,]/.test(text[at])) at += 1;
    if (at >= text.length) break;
    const start = at;
    while (at < text.length && !/\s/.test(text[at])) at += 1;
    const address = text.slice(start, at);
    addresses.push(address.replace(/,+$/, ''));
    if (address.endsWith(',')) continue;
    // Descriptors, up to the comma that ends the candidate.
    for (let depth = 0; at < text.length; at += 1) {
      if (text[at] === '(') depth += 1;
      else if (text[at] === ')') depth -= 1;
      else if (text[at] === ',' && depth <= 0) break;
    }
  }
  return addresses;
}

const BOOK_ORIGIN = 'https://book.invalid';

// Where a link of a book document leads. `sectionPath` is the document's own path in the book
// ("/OEBPS/Text/ch01.xhtml"). Answers { inBook: path with its fragment } for a place in the book,
// { outside: address } for the web and mail, and null for anything else.
export function bookLinkTarget(href, sectionPath) {
  if (href === null || href === undefined) return null;
  const address = String(href).trim();
  if (LINK_SCHEMES.has(addressScheme(address))) {
    try {
      return { outside: new URL(address).href };
    } catch {
      return null;
    }
  }
  if (!isBookAddress(address)) return null;
  try {
    const url = new URL(address, new URL(String(sectionPath || '/'), BOOK_ORIGIN));
    if (url.origin !== BOOK_ORIGIN) return null;
    return { inBook: `${decodeURIComponent(url.pathname)}${url.hash}` };
  } catch {
    return null;
  }
}
