// The table of a ZIP archive as its central directory declares it, read from the bytes themselves
// before any entry reaches the ZIP library: what an archive claims it unpacks to is known, and
// checked, before a byte of it is inflated.

const END_SIGNATURE = 0x06054b50;
const ENTRY_SIGNATURE = 0x02014b50;
const END_LENGTH = 22;
const ENTRY_HEADER_LENGTH = 46;
const MAX_COMMENT_LENGTH = 0xffff;
// A field at its largest value says the real value stands in a ZIP64 record.
const ZIP64_SIZE = 0xffffffff;
const ZIP64_COUNT = 0xffff;
const UTF8_NAME_FLAG = 0x800;

export class ZipDirectoryError extends Error {}

// The end record is the last one found in the archive's final 65,557 bytes, as ZIP readers take it.
function findEndRecord(view) {
  const lowest = Math.max(0, view.byteLength - END_LENGTH - MAX_COMMENT_LENGTH);
  for (let at = view.byteLength - END_LENGTH; at >= lowest; at -= 1) {
    if (view.getUint32(at, true) === END_SIGNATURE) return at;
  }
  throw new ZipDirectoryError('not a ZIP archive');
}

const latin1 = new TextDecoder('latin1');
const utf8 = new TextDecoder('utf-8');

// Entries: [{ name, method, compressedSize, uncompressedSize }] in directory order. An entry whose
// size only a ZIP64 record gives (4 GiB or more) is declared as Infinity.
export function readZipDirectory(input) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.byteLength < END_LENGTH) throw new ZipDirectoryError('not a ZIP archive');
  const end = findEndRecord(view);
  const count = view.getUint16(end + 10, true);
  const directorySize = view.getUint32(end + 12, true);
  const directoryStart = view.getUint32(end + 16, true);
  if (count === ZIP64_COUNT || directoryStart === ZIP64_SIZE) throw new ZipDirectoryError('ZIP64 archives are not read');
  if (directoryStart + directorySize > end) throw new ZipDirectoryError('the central directory lies outside the archive');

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
    const nameStart = at + ENTRY_HEADER_LENGTH;
    if (nameStart + nameLength > end) throw new ZipDirectoryError('the central directory is damaged');
    const rawName = bytes.subarray(nameStart, nameStart + nameLength);
    entries.push({
      name: (flags & UTF8_NAME_FLAG ? utf8 : latin1).decode(rawName),
      method,
      compressedSize: compressedSize === ZIP64_SIZE ? Infinity : compressedSize,
      uncompressedSize: uncompressedSize === ZIP64_SIZE ? Infinity : uncompressedSize,
    });
    at = nameStart + nameLength + extraLength + commentLength;
  }
  return entries;
}
