// Book files the program makes from bytes it already holds (read through the host, downloaded,
// unpacked from a bundle, read from the library's store) keep those bytes: reading a file back
// through the engine's blob store took 100-150 ms for 6 MB, all of it before the book could open.
// The bytes are shared by everything that reads the book, none of which changes them.

const heldBytes = new WeakMap();

// `bytes` as an ArrayBuffer of exactly their length.
function exactBuffer(bytes) {
  if (!ArrayBuffer.isView(bytes)) return bytes;
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return whole ? bytes.buffer : bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
}

// A File named `name` of `bytes` (an ArrayBuffer or a view of one), whose bytes readBookFile
// answers without reading the file.
export function bookFile(bytes, name, options = undefined) {
  const buffer = exactBuffer(bytes);
  const file = new File([buffer], name, options);
  heldBytes.set(file, buffer);
  // WebKit reads a new File's size from its network process, on the first read and synchronously,
  // after the bytes themselves have crossed (5 ms for 2 MB, before the book could start opening).
  Object.defineProperty(file, 'size', { value: buffer.byteLength });
  return file;
}

// A file's bytes are read this much at a time, each slice put in place in the one buffer: a whole
// 50 MB file read at once held the page's thread 170 ms as its bytes were handed over.
export const READ_SLICE_BYTES = 4 * 1024 * 1024;

// The bytes `file` was made of (an ArrayBuffer), or null for a file the page has to read. A file just
// made from 50 MB answers its first slice only once its bytes have crossed to the engine's blob store
// (210-250 ms): what it was made of is read in place instead.
export function heldBookBytes(file) {
  return heldBytes.get(file) ?? null;
}

// The bytes of `file` as an ArrayBuffer: those it was made of, or else read from it by slices.
export async function readBookFile(file) {
  const held = heldBookBytes(file);
  if (held) return held;
  const { size } = file;
  const bytes = new Uint8Array(size);
  for (let at = 0; at < size; at += READ_SLICE_BYTES) {
    const slice = new Uint8Array(await file.slice(at, Math.min(size, at + READ_SLICE_BYTES)).arrayBuffer());
    // A file that changed since it was chosen is not read as a mix of two.
    if (slice.length !== Math.min(READ_SLICE_BYTES, size - at)) throw new Error('the file changed while it was read');
    bytes.set(slice, at);
  }
  return bytes.buffer;
}

// The host reads no file above its own cap (larger than any book the reader opens) and says so with
// the file's size: "file too large: {path} ({size} bytes; the limit is {limit})". Answers that
// size, or null for any other failure.
const HOST_TOO_LARGE = /^file too large: [\s\S]* \((\d+) bytes; the limit is \d+\)$/;

export function hostRefusedSize(failure) {
  const text = typeof failure === 'string' ? failure : String(failure?.message ?? '');
  const size = HOST_TOO_LARGE.exec(text)?.[1];
  return size === undefined ? null : Number(size);
}

// A File of no bytes that tells the size of the one the host would not read, so that opening it is
// refused by its size as any file too large is, before anything of it is read.
export function oversizeBookFile(name, size) {
  const file = new File([], name);
  Object.defineProperty(file, 'size', { value: size });
  return file;
}
