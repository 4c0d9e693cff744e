// Reads one entry of an archive without ever holding more than the entry declared: the entry's
// compressed bytes are inflated by the engine's own decompressor, fed to it a piece at a time, and
// the inflated bytes are counted as they come out, into a buffer of the declared size; the first
// output that would pass it stops the inflation. An archive whose directory lies about an entry's
// size therefore costs at most one piece's inflation beyond the truth.
//
// The ZIP library's own reading of an entry passes through a chain of workers that wait a task
// between chunks: opening a book took one such wait after another, each behind the page's painting.
// The engine's decompressor answers within the task that asks.

// `past`: the entry gave more bytes than it declared (else fewer).
export class EntrySizeError extends Error {
  constructor(message, past) {
    super(message);
    this.past = past;
  }
}

// Compressed bytes handed to the decompressor at a time: deflate inflates a piece to at most about
// a thousand times its size.
const PIECE_BYTES = 16 * 1024;

const pastDeclared = (name, declared) => new EntrySizeError(`${name} inflates past its declared ${declared} bytes`, true);
const shortOfDeclared = (name, filled, declared) => new EntrySizeError(`${name} holds ${filled} bytes, not the declared ${declared}`, false);

async function inflateCapped(name, data, declared) {
  const out = new Uint8Array(declared);
  let filled = 0;
  const inflater = new DecompressionStream('deflate-raw');
  const writer = inflater.writable.getWriter();
  const reader = inflater.readable.getReader();
  // A failure of the feeding shows at the reading end as well, which reports it.
  (async () => {
    for (let at = 0; at < data.length; at += PIECE_BYTES) await writer.write(data.subarray(at, at + PIECE_BYTES));
    await writer.close();
  })().catch(() => {});
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (filled + value.length > declared) throw pastDeclared(name, declared);
      out.set(value, filled);
      filled += value.length;
    }
  } catch (failure) {
    reader.cancel().catch(() => {});
    throw failure;
  }
  if (filled !== declared) throw shortOfDeclared(name, filled, declared);
  return out;
}

// entry: { name, stored, data }: whether its bytes are stored as they are (else deflated), and those
// bytes. declared: the size the archive's directory gives (checked beforehand). Answers the entry's
// bytes, a buffer of their own; fails with EntrySizeError when it yields more (or fewer) bytes.
export async function readCapped({ name, stored, data }, declared) {
  if (!stored) return inflateCapped(name, data, declared);
  if (data.length > declared) throw pastDeclared(name, declared);
  if (data.length < declared) throw shortOfDeclared(name, data.length, declared);
  return data.slice();
}
