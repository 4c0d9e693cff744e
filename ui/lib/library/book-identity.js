// How a book is named: its id (which also names its stored file), its content hash (which follows
// the book across renames and tells two books of one name and size apart) and the key that its
// highlights and bookmarks carry.

const HEAD_BYTES = 65536;
const TAIL_BYTES = 4096;
const HASH_HEX_LENGTH = 16;

// Every UTF-16 unit that is not an ASCII letter or digit becomes "_" (so a character outside the
// Basic Multilingual Plane gives two), then the size: always one plain file name for the host.
export function bookId(name, size) {
  const stem = String(name ?? '').replace(/[^A-Za-z0-9]/g, '_').toLowerCase();
  const bytes = Math.max(0, Math.trunc(Number(size) || 0));
  return `${stem}_${bytes}`;
}

// The id of a book whose book id is already the id of another book's record: the content hash goes
// between the name and the size. No plain book id has this form, since the part before a book id's
// size is always a book extension, never sixteen hexadecimal digits.
export function distinctBookId(name, size, contentHash) {
  const plain = bookId(name, size);
  const cut = plain.lastIndexOf('_');
  return `${plain.slice(0, cut)}_${contentHash}${plain.slice(cut)}`;
}

// Whether a library record may be taken for the record of a book with this content hash: it has no
// hash yet, or the same one. A book without a known hash cannot be the book of a record that has one.
export function isSameBook(record, contentHash) {
  if (!record) return false;
  return !record.contentHash || record.contentHash === contentHash;
}

// The id under which a book not yet in the library is saved, given every record of the library:
// the first record with the same content (records in the library's order); else its book id, unless
// the record there is another book, then its distinct id. Without a hash a taken book id is answered
// all the same: the save refuses to write into another book's record.
export function chooseLibraryId({ name, size, contentHash, records = [] }) {
  if (contentHash) {
    const match = records.find((record) => record.contentHash === contentHash);
    if (match) return match.id;
  }
  const plain = bookId(name, size);
  const holder = records.find((record) => record.id === plain);
  if (!holder || isSameBook(holder, contentHash) || !contentHash) return plain;
  return distinctBookId(name, size, contentHash);
}

function asByteView(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return null;
}

// The first min(n, 64 KiB) bytes followed by the last min(n, 4 KiB): for a small file the two parts
// overlap, so a 10-byte file is sampled twice over.
export function contentSample(bytes) {
  const view = asByteView(bytes);
  if (!view) return new Uint8Array(0);
  const head = view.subarray(0, Math.min(view.length, HEAD_BYTES));
  const tail = view.subarray(view.length - Math.min(view.length, TAIL_BYTES));
  const sample = new Uint8Array(head.length + tail.length);
  sample.set(head, 0);
  sample.set(tail, head.length);
  return sample;
}

async function sampleHash(sample, subtle) {
  try {
    const digest = new Uint8Array(await subtle.digest('SHA-256', sample));
    let hex = '';
    for (const byte of digest.subarray(0, HASH_HEX_LENGTH / 2)) hex += byte.toString(16).padStart(2, '0');
    return hex;
  } catch {
    return null;
  }
}

// The first 16 lower-case hexadecimal characters of SHA-256 over the sample; null for absent or empty
// bytes and on any failure of the digest.
export async function computeContentHash(bytes, subtle = globalThis.crypto?.subtle) {
  const view = asByteView(bytes);
  if (!view || view.length === 0) return null;
  return sampleHash(contentSample(view), subtle);
}

// The same hash of a file (a Blob), from the two slices of it that the sample is made of: nothing
// else of the file is read. Null for an empty file and on any failure of the reads or the digest.
export async function computeFileContentHash(file, subtle = globalThis.crypto?.subtle) {
  const size = file?.size ?? 0;
  if (!(size > 0)) return null;
  try {
    const [head, tail] = await Promise.all([
      file.slice(0, Math.min(size, HEAD_BYTES)).arrayBuffer(),
      file.slice(size - Math.min(size, TAIL_BYTES)).arrayBuffer(),
    ]);
    const sample = new Uint8Array(head.byteLength + tail.byteLength);
    sample.set(new Uint8Array(head), 0);
    sample.set(new Uint8Array(tail), head.byteLength);
    return await sampleHash(sample, subtle);
  } catch {
    return null;
  }
}

// The key of the open book: its content hash, else its library id, else the book id of the open file
// (by the file's size, else its bytes' length, else 0), else null when no book is open.
export function bestBookKey({ contentHash, libId, fileName, fileSize, byteLength }) {
  if (contentHash) return contentHash;
  if (libId) return libId;
  if (!fileName) return null;
  const size = Number.isFinite(fileSize) ? fileSize : Number.isFinite(byteLength) ? byteLength : 0;
  return bookId(fileName, size);
}
