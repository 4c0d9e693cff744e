// While a book loads, its key changes more than once (the file's book id, then its library id or
// content hash), and with many thousand records every drawing of the lists, the margin strip and
// the page's marks holds the page for a frame or more. Until the load has come to its end
// (restoreHighlights), those are only cleared, never drawn; the end draws them once, for the key
// then known. A failed load, or none, holds nothing.

import { currentLoad } from '../reader/book-load.js';

const released = new WeakSet();

export function marksHeld() {
  const load = currentLoad();
  return Boolean(load?.isCurrent() && !released.has(load));
}

export function releaseMarks() {
  const load = currentLoad();
  if (load) released.add(load);
}
