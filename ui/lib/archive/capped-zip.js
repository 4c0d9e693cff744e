// A book that is a ZIP archive (EPUB, DOCX, CBZ) is hostile input: before anything is inflated, the
// sizes its central directory declares are added up and held to the book's cap, and every entry is
// then read through the capped reader, which refuses an entry declared above its own cap and stops
// one that inflates past what it declared. Readers of the book (epub.js, the cover finder, the
// comic's pages) are handed this view of the archive, which reads the archive's own directory: the
// ZIP library's loading of every entry took longer than opening an EPUB's first section.

import { EntrySizeError, readCapped } from './capped-entry.js';
import { ZipDirectoryError, entryData, readSlicedDirectory, readZipDirectory, sliceEntryData } from './zip-directory.js';

const MIB = 1024 * 1024;
// A book's largest entry, its entries together, and how many entries it may have: a long novel's
// EPUB has a few hundred, a thick comic a few thousand pages.
export const ARCHIVE_CAPS = Object.freeze({ entry: 64 * MIB, total: 256 * MIB, entries: 10_000 });
const STORED = 0;
const DEFLATED = 8;

// An archive too large to read: the whole of it (entryName null), or one entry.
export class ArchiveTooLarge extends Error {
  constructor(entryName = null) {
    super(entryName === null ? 'the archive is too large when unpacked' : `${entryName} is too large`);
    this.entryName = entryName;
  }
}

const utf8 = new TextDecoder('utf-8');

function toBase64(bytes) {
  let binary = '';
  const STEP = 0x8000;
  for (let at = 0; at < bytes.length; at += STEP) binary += String.fromCharCode(...bytes.subarray(at, at + STEP));
  return btoa(binary);
}

// An entry's name as ZIP libraries file it: "." segments and empty ones inside the path dropped,
// ".." taken back ("./OEBPS/a.xhtml" is "OEBPS/a.xhtml").
function filedName(name) {
  const parts = name.split('/');
  const kept = [];
  parts.forEach((part, index) => {
    if (part === '.' || (part === '' && index !== 0 && index !== parts.length - 1)) return;
    if (part === '..') kept.pop();
    else kept.push(part);
  });
  return kept.join('/');
}

// The archive's entries by filed name. A file named twice is refused: which of the two a reader
// takes differs from one reader to the next, so the one checked need not be the one read.
function entriesByName(directory) {
  const byName = new Map();
  for (const entry of directory) {
    if (entry.encrypted) throw new ZipDirectoryError('encrypted archives are not read');
    if (!entry.dir && entry.method !== STORED && entry.method !== DEFLATED) {
      throw new ZipDirectoryError(`${entry.name} is compressed in a way this reader does not read (method ${entry.method})`);
    }
    const filed = filedName(entry.name);
    const name = entry.dir && !filed.endsWith('/') ? `${filed}/` : filed;
    if (byName.has(name) && !entry.dir) throw new ZipDirectoryError(`the archive holds ${name} twice`);
    byName.set(name, { ...entry, name });
  }
  return byName;
}

export class CappedZip {
  // dataOf(entry): the entry's compressed bytes (or a promise of them); byName: the archive's entries
  // (see entriesByName); caps: { entry, total }; checkText(name, text) may throw to refuse a text
  // before anyone reads it (the XML rules of a format).
  constructor(dataOf, byName, caps, checkText) {
    this.dataOf = dataOf;
    this.byName = byName;
    this.caps = caps;
    this.checkText = checkText;
  }

  // The entry's bytes, or null when there is no such file.
  async read(name) {
    const entry = this.byName.get(name);
    if (!entry || entry.dir) return null;
    return this.readEntry(entry);
  }

  async readEntry(entry) {
    const size = entry.uncompressedSize;
    if (!(size <= this.caps.entry)) throw new ArchiveTooLarge(entry.name);
    const data = await this.dataOf(entry);
    try {
      return await readCapped({ name: entry.name, stored: entry.method === STORED, data }, size);
    } catch (failure) {
      if (failure instanceof EntrySizeError) throw new ArchiveTooLarge(entry.name);
      throw failure;
    }
  }

  async readText(entry) {
    const text = utf8.decode(await this.readEntry(entry));
    this.checkText?.(entry.name, text);
    return text;
  }

  // The file in the shape of a JSZip file (name, dir, size, async) for code written against JSZip;
  // null when there is no such file (a folder is none).
  file(name) {
    const entry = this.byName.get(name);
    return entry && !entry.dir ? this.wrap(entry) : null;
  }

  wrap(entry) {
    return {
      name: entry.name,
      dir: entry.dir,
      size: entry.dir ? 0 : entry.uncompressedSize,
      async: async (type) => {
        if (type === 'string' || type === 'text') return this.readText(entry);
        const bytes = await this.readEntry(entry);
        if (type === 'uint8array') return bytes;
        if (type === 'arraybuffer') return bytes.buffer;
        if (type === 'base64') return toBase64(bytes);
        throw new Error(`entries are not read as ${type}`);
      },
    };
  }

  // Every entry, folders included, in the archive's order: callback(name, file).
  forEach(callback) {
    for (const [name, entry] of this.byName) callback(name, this.wrap(entry));
  }

  // [{ name, dir, size }] of every entry.
  entries() {
    const list = [];
    this.forEach((name, { dir, size }) => list.push({ name, dir, size }));
    return list;
  }
}

// The most entries an archive's directory may name, counted from its end record.
const entryCap = (caps) => caps.entries ?? ARCHIVE_CAPS.entries;

// Opens `bytes` (an ArrayBuffer or a view) as a CappedZip. Fails with ArchiveTooLarge when the
// entries together declare more than the book's cap, or with ZipDirectoryError when the bytes are
// no ZIP archive this reader reads (ZIP64, encrypted, compressed other than deflated or stored,
// more entries than the cap, a file named twice).
function cappedZip(directory, dataOf, caps, checkText) {
  let total = 0;
  for (const entry of directory) total += entry.uncompressedSize;
  if (!(total <= caps.total)) throw new ArchiveTooLarge();
  return new CappedZip(dataOf, entriesByName(directory), caps, checkText);
}

export async function openCappedZip(bytes, { caps = ARCHIVE_CAPS, checkText = null } = {}) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return cappedZip(readZipDirectory(view, { maxEntries: entryCap(caps) }), (entry) => entryData(view, entry), caps, checkText);
}

// The same of a Blob (a File), read by slices: its directory first, then each entry when it is read.
export async function openSlicedZip(blob, { caps = ARCHIVE_CAPS, checkText = null } = {}) {
  return cappedZip(await readSlicedDirectory(blob, { maxEntries: entryCap(caps) }), (entry) => sliceEntryData(blob, entry), caps, checkText);
}
