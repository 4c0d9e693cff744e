// Finds the cover image of an EPUB in its opened archive (the capped view of it, or anything with its
// file(name) and forEach whose files carry their size). Candidates come from four strategies in turn: the package document's cover
// reference, its first image items, a list of usual names, the largest image. A candidate counts only
// when its entry exists and its bytes are an image (books often name their XHTML cover page as the
// cover); any other candidate is passed over.

const CONTAINER = 'META-INF/container.xml';
const IMAGE_MEDIA_TYPES = new Set(['image/jpeg', 'image/png', 'image/gif', 'image/webp']);
const USUAL_NAMES = [
  'cover.jpg', 'cover.jpeg', 'cover.png', 'images/cover.jpg', 'images/cover.jpeg',
  'OEBPS/cover.jpg', 'OEBPS/images/cover.jpg', 'OEBPS/cover.jpeg', 'OPS/cover.jpg', 'OPS/images/cover.jpg',
];
const IMAGE_NAME = /\.(jpe?g|png|gif|webp)$/i;
const LARGEST_IMAGE_LIMIT = 5_000_000;

// Image signatures, as offset and bytes; WebP is a RIFF container whose form type is WEBP.
const SIGNATURES = [
  { type: 'image/jpeg', parts: [[0, [0xff, 0xd8, 0xff]]] },
  { type: 'image/png', parts: [[0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]]] },
  { type: 'image/gif', parts: [[0, [0x47, 0x49, 0x46, 0x38]]] },
  { type: 'image/webp', parts: [[0, [0x52, 0x49, 0x46, 0x46]], [8, [0x57, 0x45, 0x42, 0x50]]] },
];

export function imageTypeOf(bytes) {
  const matches = ([offset, expected]) => expected.every((byte, i) => bytes[offset + i] === byte);
  return SIGNATURES.find(({ parts }) => parts.every(matches))?.type ?? null;
}

function attributesOf(text) {
  const attributes = new Map();
  for (const [, name, , double, single] of text.matchAll(/([\w:.-]+)\s*=\s*("([^"]*)"|'([^']*)')/g)) {
    const key = name.toLowerCase();
    if (!attributes.has(key)) attributes.set(key, double ?? single);
  }
  return attributes;
}

function tagsOf(xml, name) {
  return [...xml.matchAll(new RegExp(`<${name}\\b([^>]*)>`, 'gi'))].map(([, body]) => attributesOf(body));
}

// Joins an address to the package document's folder, resolving "." and ".." segments.
function resolveEntry(base, address) {
  const parts = [];
  for (const segment of `${base}${address}`.split('/')) {
    if (segment === '..') parts.pop();
    else if (segment !== '.' && segment !== '') parts.push(segment);
  }
  return parts.join('/');
}

async function packageDocument(zip) {
  const container = zip.file(CONTAINER);
  if (!container) return null;
  const paths = tagsOf(await container.async('string'), '[\\w:]*rootfile').map((a) => a.get('full-path'));
  const path = paths.find((p) => typeof p === 'string' && /\.opf$/i.test(p));
  const entry = path && zip.file(path);
  if (!entry) return null;
  return { base: path.includes('/') ? path.slice(0, path.lastIndexOf('/') + 1) : '', xml: await entry.async('string') };
}

// The cover reference of the package, and every address it may stand for, in the order to try.
function referencedCandidates({ base, xml }) {
  const metas = tagsOf(xml, 'meta');
  const items = tagsOf(xml, 'item');
  const coverMeta = metas.find((a) => a.get('name')?.toLowerCase() === 'cover' && a.has('content'));
  const coverItem = items.find((a) => /^cover/i.test(a.get('id') ?? '') && a.has('href'));
  const reference = coverMeta ? coverMeta.get('content') : coverItem?.get('href');
  if (!reference) return [];
  const named = items.find((a) => a.get('id')?.toLowerCase() === reference.toLowerCase() && a.has('href'));
  const address = named ? named.get('href') : reference;
  return [resolveEntry(base, address), address];
}

function imageItemCandidates({ base, xml }) {
  return tagsOf(xml, 'item')
    .filter((a) => IMAGE_MEDIA_TYPES.has(a.get('media-type')?.toLowerCase()) && a.has('href'))
    .flatMap((a) => [resolveEntry(base, a.get('href')), a.get('href')]);
}

function largestImageCandidates(zip) {
  const images = [];
  zip.forEach((name, entry) => {
    const size = entry.size ?? 0;
    if (!entry.dir && IMAGE_NAME.test(name) && size > 0 && size < LARGEST_IMAGE_LIMIT) images.push({ name, size, order: images.length });
  });
  return images.sort((a, b) => b.size - a.size || a.order - b.order).map((image) => image.name);
}

async function imageEntry(zip, name, tried) {
  if (!name || tried.has(name)) return null;
  tried.add(name);
  const entry = zip.file(name);
  if (!entry || entry.dir) return null;
  const bytes = await entry.async('uint8array');
  const type = imageTypeOf(bytes);
  return type ? { name, type, bytes } : null;
}

// Answers { name, type, bytes } of the cover image, or null when the archive has none.
export async function findEpubCover(zip) {
  const opf = await packageDocument(zip);
  const strategies = [
    () => (opf ? referencedCandidates(opf) : []),
    () => (opf ? imageItemCandidates(opf) : []),
    () => USUAL_NAMES.flatMap((name) => [name, name.toUpperCase()]),
    () => largestImageCandidates(zip),
  ];
  const tried = new Set();
  for (const candidates of strategies) {
    for (const name of candidates()) {
      const found = await imageEntry(zip, name, tried);
      if (found) return found;
    }
  }
  return null;
}
