// Reads whole chapters for the analysis worker, which made it and meanwhile does the rest of a
// book's analysis: { id, share } in (see readingShare), { id, figures, counts } or { id, failed } out.
// Made as the analysis worker starts, it reads a made-up book first, which compiles its code.
import { locateChapters } from '../lib/analysis/chapter-spans.js';
import { readShare } from '../lib/analysis/reading-share.js';
import { warmUpBook } from '../lib/analysis/warm-up-book.js';

self.onmessage = ({ data: { id, share } }) => {
  try {
    const { answer, transfer } = readShare(share);
    self.postMessage({ id, ...answer }, transfer);
  } catch (failure) {
    self.postMessage({ id, failed: String(failure?.message ?? failure) });
  }
};

setTimeout(() => {
  const { text, chapters } = warmUpBook();
  try {
    readShare({ text, spans: locateChapters(text, chapters) });
  } catch {
    // A worker that cannot read the made-up book says so when it reads the real one.
  }
}, 0);
