// Reads one entry of an archive loaded by the ZIP library (JSZip) without ever holding more than the
// entry declared: the inflated bytes are counted as they stream out, into a buffer of the declared
// size, and the stream is stopped at the first chunk that would pass it. An archive whose directory
// lies about an entry's size therefore costs at most one chunk's inflation beyond the truth.

export class EntrySizeError extends Error {}

// entry: a JSZip file object. declared: the size its central directory gives (checked beforehand).
// Answers the entry's bytes; fails with EntrySizeError when it yields more (or fewer) bytes.
export function readEntryCapped(entry, declared) {
  return new Promise((resolve, reject) => {
    const out = new Uint8Array(declared);
    let filled = 0;
    let stopped = false;
    const stream = entry.internalStream('uint8array');
    const stop = (failure) => {
      stopped = true;
      stream.pause();
      reject(failure);
    };
    stream
      .on('data', (chunk) => {
        if (stopped) return;
        if (filled + chunk.length > declared) {
          stop(new EntrySizeError(`${entry.name} inflates past its declared ${declared} bytes`));
          return;
        }
        out.set(chunk, filled);
        filled += chunk.length;
      })
      .on('error', (failure) => {
        if (!stopped) stop(failure);
      })
      .on('end', () => {
        if (stopped) return;
        if (filled !== declared) reject(new EntrySizeError(`${entry.name} holds ${filled} bytes, not the declared ${declared}`));
        else resolve(out);
      })
      .resume();
  });
}
