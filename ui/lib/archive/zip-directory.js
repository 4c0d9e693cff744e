// The table of a ZIP archive as its central directory declares it, read from the bytes themselves:
// what an archive claims it unpacks to is known, and checked, before a byte of it is inflated; and
// where each entry's compressed bytes lie, for the capped reader that inflates them.

const END_SIGNATURE = 0x06054b50;
const ENTRY_SIGNATURE = 0x02014b50;
const END_LENGTH = 22;
const ENTRY_HEADER_LENGTH = 46;
const MAX_COMMENT_LENGTH = 0xffff;
// A field at its largest value says the real value stands in a ZIP64 record.
const ZIP64_SIZE = 0xffffffff;
const ZIP64_COUNT = 0xffff;
const ENCRYPTED_FLAG = 0x1;
const DOS_DIRECTORY_ATTRIBUTE = 0x10;
const LOCAL_SIGNATURE = 0x04034b50;
const LOCAL_HEADER_LENGTH = 30;

export class ZipDirectoryError extends Error {}
// An archive of more entries than its reader takes.
export class TooManyEntries extends ZipDirectoryError {}

const grouped = (n) => n.toLocaleString('en-US');

// The end record is the last one found in the archive's final 65,557 bytes, as ZIP readers take it.
function findEndRecord(view) {
  const lowest = Math.max(0, view.byteLength - END_LENGTH - MAX_COMMENT_LENGTH);
  for (let at = view.byteLength - END_LENGTH; at >= lowest; at -= 1) {
    if (view.getUint32(at, true) === END_SIGNATURE) return at;
  }
  throw new ZipDirectoryError('not a ZIP archive');
}

// Names are read as UTF-8 whether or not an entry's flag says so, as ZIP libraries read them: books'
// own references to their files are UTF-8.
const utf8 = new TextDecoder('utf-8');
const orZip64 = (value) => (value === ZIP64_SIZE ? Infinity : value);

// Entries: [{ name, dir, encrypted, method, compressedSize, uncompressedSize, localHeaderOffset }]
// in directory order. A size or an offset that only a ZIP64 record gives (4 GiB or more) is
// Infinity. `input` is the archive from its byte `origin` to its end (the whole of it by default). An
// archive whose end record counts more than `maxEntries` entries is refused before one of them is read.
export function readZipDirectory(input, { origin = 0, maxEntries = Infinity } = {}) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.byteLength < END_LENGTH) throw new ZipDirectoryError('not a ZIP archive');
  const end = findEndRecord(view);
  const count = view.getUint16(end + 10, true);
  const directorySize = view.getUint32(end + 12, true);
  const directoryStart = view.getUint32(end + 16, true) - origin;
  if (count === ZIP64_COUNT || directoryStart + origin === ZIP64_SIZE) throw new ZipDirectoryError('ZIP64 archives are not read');
  if (count > maxEntries) throw new TooManyEntries(`the archive holds ${grouped(count)} files, more than the ${grouped(maxEntries)} read`);
  if (directoryStart < 0 || directoryStart + directorySize > end) throw new ZipDirectoryError('the central directory lies outside the archive');

  const entries = [];
  let at = directoryStart;
  for (let index = 0; index < count; index += 1) {
    if (at + ENTRY_HEADER_LENGTH > end || view.getUint32(at, true) !== ENTRY_SIGNATURE) {
      throw new ZipDirectoryError('the central directory is damaged');
    }
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const compressedSize = view.getUint32(at + 20, true);
    const uncompressedSize = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const attributes = view.getUint32(at + 38, true);
    const nameStart = at + ENTRY_HEADER_LENGTH;
    if (nameStart + nameLength > end) throw new ZipDirectoryError('the central directory is damaged');
    const name = utf8.decode(bytes.subarray(nameStart, nameStart + nameLength));
    entries.push({
      name,
      dir: name.endsWith('/') || Boolean(attributes & DOS_DIRECTORY_ATTRIBUTE),
      encrypted: Boolean(flags & ENCRYPTED_FLAG),
      method,
      compressedSize: orZip64(compressedSize),
      uncompressedSize: orZip64(uncompressedSize),
      localHeaderOffset: orZip64(view.getUint32(at + 42, true)),
    });
    at = nameStart + nameLength + extraLength + commentLength;
  }
  return entries;
}

// Where the entry's compressed bytes start, by its local header (whose own name and extra field may
// differ in length from the directory's); `header` holds the archive's bytes from the header on.
// Checked to lie within an archive of `length` bytes.
function dataStart(header, entry, length) {
  const at = entry.localHeaderOffset;
  const view = new DataView(header.buffer, header.byteOffset, header.byteLength);
  if (!(at + LOCAL_HEADER_LENGTH <= length) || header.byteLength < LOCAL_HEADER_LENGTH || view.getUint32(0, true) !== LOCAL_SIGNATURE) {
    throw new ZipDirectoryError(`the header of ${entry.name} is damaged`);
  }
  const start = at + LOCAL_HEADER_LENGTH + view.getUint16(26, true) + view.getUint16(28, true);
  if (!(start + entry.compressedSize <= length)) throw new ZipDirectoryError(`${entry.name} lies outside the archive`);
  return start;
}

// The entry's compressed bytes, as a view of `input`.
export function entryData(input, entry) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  const at = Math.min(entry.localHeaderOffset, bytes.byteLength);
  const start = dataStart(bytes.subarray(at), entry, bytes.byteLength);
  return bytes.subarray(start, start + entry.compressedSize);
}

const sliceBytes = async (blob, start, end) => new Uint8Array(await blob.slice(start, end).arrayBuffer());

// The same two readings from a Blob (a File) by slices, so that an archive is never read whole: its
// directory from the end record found in its tail, and an entry's bytes from its own local header.
export async function readSlicedDirectory(blob, { maxEntries = Infinity } = {}) {
  const tailStart = Math.max(0, blob.size - END_LENGTH - MAX_COMMENT_LENGTH);
  const tail = await sliceBytes(blob, tailStart, blob.size);
  if (tail.byteLength < END_LENGTH) throw new ZipDirectoryError('not a ZIP archive');
  const tailView = new DataView(tail.buffer, tail.byteOffset, tail.byteLength);
  const directoryStart = tailView.getUint32(findEndRecord(tailView) + 16, true);
  // A start the tail already holds, or none the archive holds, is read (or refused) from the tail.
  if (directoryStart >= tailStart || directoryStart >= blob.size) return readZipDirectory(tail, { origin: tailStart, maxEntries });
  return readZipDirectory(await sliceBytes(blob, directoryStart, blob.size), { origin: directoryStart, maxEntries });
}

export async function sliceEntryData(blob, entry) {
  const at = entry.localHeaderOffset;
  const header = await sliceBytes(blob, Math.min(at, blob.size), Math.min(at + LOCAL_HEADER_LENGTH, blob.size));
  const start = dataStart(header, entry, blob.size);
  return sliceBytes(blob, start, start + entry.compressedSize);
}
