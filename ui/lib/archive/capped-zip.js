// A book that is a ZIP archive (EPUB, DOCX, CBZ) is hostile input: before the ZIP library inflates
// anything, the sizes its central directory declares are added up and held to the book's cap, and
// every entry is then read through the capped reader, which refuses an entry declared above its own
// cap and stops one that inflates past what it declared. Readers of the book (epub.js, the cover
// finder, the comic's pages) are handed this view of the archive, never the ZIP library's own.

import { EntrySizeError, readEntryCapped } from './capped-entry.js';
import { readZipDirectory } from './zip-directory.js';

const MIB = 1024 * 1024;
export const ARCHIVE_CAPS = Object.freeze({ entry: 64 * MIB, total: 256 * MIB });

// An archive too large to read: the whole of it (entryName null), or one entry.
export class ArchiveTooLarge extends Error {
  constructor(entryName = null) {
    super(entryName === null ? 'the archive is too large when unpacked' : `${entryName} is too large`);
    this.entryName = entryName;
  }
}

// The size the archive's directory declares for an entry the ZIP library (JSZip) loaded: the library
// keeps it with the entry, so the size checked is that of the very entry that is read, whatever its
// name or however often the name occurs.
const declaredSize = (entry) => entry._data?.uncompressedSize ?? Infinity;

const utf8 = new TextDecoder('utf-8');

function toBase64(bytes) {
  let binary = '';
  const STEP = 0x8000;
  for (let at = 0; at < bytes.length; at += STEP) binary += String.fromCharCode(...bytes.subarray(at, at + STEP));
  return btoa(binary);
}

export class CappedZip {
  // zip: the loaded JSZip archive; caps: { entry, total }; checkText(name, text) may throw to refuse
  // a text before anyone reads it (the XML rules of a format).
  constructor(zip, caps, checkText) {
    this.zip = zip;
    this.caps = caps;
    this.checkText = checkText;
  }

  // The entry's bytes, or null when there is no such file.
  async read(name) {
    const entry = this.zip.file(name);
    if (!entry || entry.dir) return null;
    return this.readEntry(entry);
  }

  async readEntry(entry) {
    const size = declaredSize(entry);
    if (!(size <= this.caps.entry)) throw new ArchiveTooLarge(entry.name);
    try {
      return await readEntryCapped(entry, size);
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

  // The entry in the shape of a JSZip file (name, dir, size, async) for code written against JSZip;
  // null when there is no such entry.
  file(name) {
    const entry = this.zip.file(name);
    return entry ? this.wrap(entry) : null;
  }

  wrap(entry) {
    return {
      name: entry.name,
      dir: entry.dir,
      size: entry.dir ? 0 : declaredSize(entry),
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
    this.zip.forEach((name, entry) => callback(name, this.wrap(entry)));
  }

  // [{ name, dir, size }] of every entry.
  entries() {
    const list = [];
    this.forEach((name, { dir, size }) => list.push({ name, dir, size }));
    return list;
  }
}

// Opens `bytes` (an ArrayBuffer or a view) as a CappedZip. Fails with ArchiveTooLarge when the
// entries together declare more than the book's cap, with the directory's own error when the bytes
// are no ZIP archive this reader reads, or with the ZIP library's.
export async function openCappedZip(JSZip, bytes, { caps = ARCHIVE_CAPS, checkText = null } = {}) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let total = 0;
  for (const entry of readZipDirectory(view)) total += entry.uncompressedSize;
  if (!(total <= caps.total)) throw new ArchiveTooLarge();
  return new CappedZip(await JSZip.loadAsync(view), caps, checkText);
}
