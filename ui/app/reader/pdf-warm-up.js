// MuPDF's WebAssembly starts out interpreted and is compiled to its faster tiers only as its code is
// used: the first book of a run was drawn about three times slower than the next (page 1 of a
// 1,221-page book in ~1.8 s against ~0.6 s), and a book's own embedded faces, loaded by code a page
// in a built-in face never runs, made its first page three times slower again. Soon after the
// engine is ready, while no book is being opened, a small page set in embedded faces of every kind
// is opened, drawn and read a few times, one step per task, so that the first book the user opens
// meets an engine already compiled for that work. A book opened meanwhile stops it: that load warms
// the engine itself.

import { drawPagePixels } from '../../lib/reader/pixels.js';
import { currentLoad } from './book-load.js';
import { nextTask } from '../chrome/yield-to-page.js';

// Start-up has its own work first; a file chosen in a dialog takes longer than this anyway.
const WARM_UP_DELAY_MS = 300;
const ROUNDS = 8;

// One page of text in embedded faces of each kind books carry, made at build time.
const WARM_UP_PDF = '/assets/warm-up.pdf';

async function warmUpPdf() {
  const response = await fetch(WARM_UP_PDF);
  if (!response.ok) throw new Error(`${WARM_UP_PDF}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

// The steps of one round, each a short piece of what opening a book does. The rounds draw into one
// buffer, `pixels.spare`: a buffer each left megabytes to the collector in the idle page.
function* roundSteps(mupdf, bytes, pixels) {
  const doc = mupdf.Document.openDocument(bytes, 'application/pdf');
  try {
    yield;
    const page = doc.loadPage(0);
    try {
      pixels.spare = drawPagePixels(mupdf, page, 1.3, () => pixels.spare).pixels;
      yield;
      const words = page.toStructuredText('preserve-spans');
      words.walk({ onChar() {}, endLine() {} });
      words.destroy();
      const text = page.toStructuredText();
      text.asText();
      text.destroy();
    } finally {
      page.destroy();
    }
  } finally {
    doc.destroy();
  }
}

export async function warmUpPdfEngine(mupdf) {
  await new Promise((resolve) => setTimeout(resolve, WARM_UP_DELAY_MS));
  const bookOpened = () => currentLoad() !== null;
  if (bookOpened()) return;
  try {
    const bytes = await warmUpPdf();
    if (bookOpened()) return;
    const pixels = { spare: null };
    for (let round = 0; round < ROUNDS; round++) {
      const steps = roundSteps(mupdf, bytes, pixels);
      for (let step = steps.next(); !step.done; step = steps.next()) {
        await nextTask();
        if (bookOpened()) {
          steps.return();
          return;
        }
      }
    }
  } catch (failure) {
    console.warn('warming up the PDF engine failed:', failure);
  }
}
