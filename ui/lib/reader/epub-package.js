// What the reader reads from an EPUB's package and container itself, beyond what epub.js takes from
// them: the manifest's fallback chains, where a reference inside the book leads in the container,
// the first creator and the direction of the title and creator, the page progression, and the
// fonts that META-INF/encryption.xml says are obfuscated (with the two algorithms that undo it).

const OPF_NS = 'http://www.idpf.org/2007/opf';
const DC_NS = 'http://purl.org/dc/elements/1.1/';
const ENC_NS = 'http://www.w3.org/2001/04/xmlenc#';

// Spine items the reader shows: content documents (epub.js also parses plain HTML) and drawings.
export const SHOWN_SPINE_TYPES = new Set(['application/xhtml+xml', 'text/html', 'image/svg+xml']);
// Images every reading system shows; any other image needs its fallback.
export const CORE_IMAGE_TYPES = new Set(['image/gif', 'image/jpeg', 'image/png', 'image/svg+xml', 'image/webp']);

export const IDPF_OBFUSCATION = 'http://www.idpf.org/2008/embedding';
export const ADOBE_OBFUSCATION = 'http://ns.adobe.com/pdf/enc#RC';

const CONTAINER_ORIGIN = 'https://container.invalid';

function decoded(path) {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

// Where `reference` (as written in the file at `fromPath`, a path in the container) leads in the
// container, resolved as a URL is: a path that starts with "/" from the container's root, "../"
// going no higher than the root, percent-escapes read once. Answers { path (no leading "/"),
// fragment (with its "#", or "") }, or null for an address with a scheme or a host of its own.
export function containerPath(reference, fromPath) {
  const text = String(reference ?? '').trim();
  if (/^[a-z][a-z0-9+.-]*:/i.test(text) || /^[\\/]{2}/.test(text)) return null;
  try {
    const base = new URL(`/${String(fromPath ?? '').replace(/^\/+/, '')}`, CONTAINER_ORIGIN);
    const url = new URL(text, base);
    if (url.origin !== CONTAINER_ORIGIN) return null;
    return { path: decoded(url.pathname.slice(1)), fragment: url.hash };
  } catch {
    return null;
  }
}

const elementsIn = (parent, ns, name) => (parent ? Array.from(parent.getElementsByTagNameNS(ns, name)) : []);
const collapse = (text) => String(text ?? '').replace(/\s+/g, ' ').trim();
const DIRECTIONS = new Set(['ltr', 'rtl']);

function textWithDirection(element) {
  if (!element) return null;
  const dir = String(element.getAttribute('dir') ?? '').toLowerCase();
  return { text: collapse(element.textContent), dir: DIRECTIONS.has(dir) ? dir : 'auto' };
}

// Languages written right to left: a book in one, without a page progression of its own, turns
// its pages from right to left.
const RIGHT_TO_LEFT_LANGUAGES = new Set(['ar', 'arc', 'ckb', 'dv', 'fa', 'he', 'iw', 'ku', 'ps', 'sd', 'syr', 'ug', 'ur', 'yi']);

// The package document (parsed as XML): its manifest items by id, with their paths in the container
// (`opfPath` is the package document's own), its spine's ids, its first title and first creator
// with their directions, its unique identifier, every identifier, and whether its pages progress
// from right to left.
export function readPackage(opfDoc, opfPath) {
  const root = opfDoc.documentElement;
  const items = new Map();
  for (const item of elementsIn(root, OPF_NS, 'item')) {
    const id = item.getAttribute('id');
    if (!id || items.has(id)) continue;
    const resolved = containerPath(item.getAttribute('href') ?? '', opfPath);
    items.set(id, {
      id,
      href: item.getAttribute('href') ?? '',
      path: resolved?.path ?? '',
      type: String(item.getAttribute('media-type') ?? '').trim().toLowerCase(),
      properties: String(item.getAttribute('properties') ?? '').split(/\s+/).filter(Boolean),
      fallback: item.getAttribute('fallback') ?? '',
    });
  }
  const spine = elementsIn(root, OPF_NS, 'spine')[0] ?? null;
  const spineIds = elementsIn(spine, OPF_NS, 'itemref').map((ref) => ref.getAttribute('idref') ?? '');
  const metadata = elementsIn(root, OPF_NS, 'metadata')[0] ?? root;
  const identifiers = elementsIn(metadata, DC_NS, 'identifier');
  const uniqueId = root.getAttribute('unique-identifier');
  const unique = identifiers.find((element) => uniqueId && element.getAttribute('id') === uniqueId) ?? identifiers[0];
  const language = collapse(elementsIn(metadata, DC_NS, 'language')[0]?.textContent).toLowerCase().split(/[-_]/)[0];
  const progression = String(spine?.getAttribute('page-progression-direction') ?? '').toLowerCase();
  return {
    items,
    spineIds,
    title: textWithDirection(elementsIn(metadata, DC_NS, 'title').find((element) => collapse(element.textContent))),
    creator: textWithDirection(elementsIn(metadata, DC_NS, 'creator').find((element) => collapse(element.textContent))),
    uniqueIdentifier: String(unique?.textContent ?? ''),
    identifiers: identifiers.map((element) => String(element.textContent ?? '')),
    rightToLeft: progression === 'rtl' || (progression !== 'ltr' && RIGHT_TO_LEFT_LANGUAGES.has(language)),
  };
}

// The first item of `id`'s fallback chain (the item itself first) that `accepts`, or null when the
// chain ends, names an item that is not there, or comes back to an item already seen.
export function fallbackItem(items, id, accepts) {
  const seen = new Set();
  for (let item = items.get(id); item && !seen.has(item.id); item = items.get(item.fallback)) {
    if (accepts(item)) return item;
    seen.add(item.id);
  }
  return null;
}

// A spine item the reader can show: a content document or drawing that needs no script (book
// scripts never run, so a scripted item shows its fallback when it has one).
export const isShownSpineItem = (item) => SHOWN_SPINE_TYPES.has(item.type) && !item.properties.includes('scripted');
export const isCoreImage = (item) => CORE_IMAGE_TYPES.has(item.type);

// For each spine position whose item the reader cannot show as it is: the item to show instead
// (null when its chain has none). Map of spine index → item or null.
export function spineSubstitutes({ items, spineIds }) {
  const substitutes = new Map();
  spineIds.forEach((id, index) => {
    const item = items.get(id);
    if (!item || isShownSpineItem(item)) return;
    const instead = fallbackItem(items, id, isShownSpineItem);
    // A scripted document with no fallback is still a document: it is shown without its scripts.
    if (!instead && SHOWN_SPINE_TYPES.has(item.type)) return;
    substitutes.set(index, instead);
  });
  return substitutes;
}

// Images in formats the engine may not show, each with the core image of its chain (path → path).
export function imageSubstitutes({ items }) {
  const substitutes = new Map();
  for (const item of items.values()) {
    if (!item.type.startsWith('image/') || isCoreImage(item) || !item.fallback) continue;
    const instead = fallbackItem(items, item.id, isCoreImage);
    if (instead) substitutes.set(item.path, instead.path);
  }
  return substitutes;
}

// META-INF/encryption.xml (parsed as XML): [{ path, algorithm }] of every resource it lists.
export function readEncryption(doc) {
  const listed = [];
  for (const data of elementsIn(doc?.documentElement, ENC_NS, 'EncryptedData')) {
    const algorithm = elementsIn(data, ENC_NS, 'EncryptionMethod')[0]?.getAttribute('Algorithm') ?? '';
    const reference = elementsIn(data, ENC_NS, 'CipherReference')[0]?.getAttribute('URI');
    const resolved = reference ? containerPath(reference, '') : null;
    if (resolved) listed.push({ path: resolved.path, algorithm: algorithm.trim() });
  }
  return listed;
}

export const isObfuscation = (algorithm) => algorithm === IDPF_OBFUSCATION || algorithm === ADOBE_OBFUSCATION;

// The key of an obfuscation algorithm for the book: IDPF's is the SHA-1 digest of the unique
// identifier without its white space (`sha1(bytes)` answers the 20 bytes of a digest, perhaps as a
// promise); Adobe's the 16 bytes of the book's UUID (the unique identifier's, else the first
// identifier's that is one). Null when the book has none.
export async function obfuscationKey(algorithm, { uniqueIdentifier, identifiers }, sha1) {
  if (algorithm === IDPF_OBFUSCATION) {
    const text = String(uniqueIdentifier).replace(/[\u0020\u0009\u000d\u000a]/g, '');
    return new Uint8Array(await sha1(new TextEncoder().encode(text)));
  }
  if (algorithm === ADOBE_OBFUSCATION) {
    for (const identifier of [uniqueIdentifier, ...identifiers]) {
      const hex = String(identifier).trim().replace(/^urn:uuid:/i, '').replace(/[-:\s]/g, '');
      if (/^[0-9a-f]{32}$/i.test(hex)) return Uint8Array.from(hex.match(/../g), (pair) => Number.parseInt(pair, 16));
    }
  }
  return null;
}

// How many leading bytes each algorithm mangles.
const OBFUSCATED_LENGTH = { [IDPF_OBFUSCATION]: 1040, [ADOBE_OBFUSCATION]: 1024 };

// The font's bytes with its obfuscation undone (the leading bytes XORed with the key, over and over);
// the same operation obfuscates. Answers a new array.
export function deobfuscate(bytes, algorithm, key) {
  const out = Uint8Array.from(bytes);
  const length = Math.min(out.length, OBFUSCATED_LENGTH[algorithm] ?? 0);
  for (let at = 0; at < length; at += 1) out[at] ^= key[at % key.length];
  return out;
}

// Labels for the contents entries of a navigation document (parsed as XML) whose link holds no
// text: its image's alt text, else the link's title. Map of the link's href → label.
export function wordlessEntryLabels(navDoc) {
  const labels = new Map();
  for (const link of Array.from(navDoc?.getElementsByTagNameNS('http://www.w3.org/1999/xhtml', 'a') ?? [])) {
    const href = link.getAttribute('href');
    if (!href || collapse(link.textContent) || labels.has(href)) continue;
    const image = Array.from(link.getElementsByTagNameNS('*', 'img')).find((element) => collapse(element.getAttribute('alt')));
    const label = collapse(image?.getAttribute('alt')) || collapse(link.getAttribute('title'));
    if (label) labels.set(href, label);
  }
  return labels;
}
