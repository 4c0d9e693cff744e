// MuPDF's WebAssembly starts out interpreted and is compiled to its faster tiers only as its code is
// used: the first book of a run was drawn about three times slower than the next (page 1 of a
// 1,221-page book in ~1.8 s against ~0.6 s). Soon after the engine is ready, while no book is being
// opened, a small page made here is opened, drawn and read a few times, one step per task, so that
// the first book the user opens meets an engine already compiled for that work. A book opened
// meanwhile stops it: that load warms the engine itself.

import { currentLoad } from './book-load.js';
import { nextTask } from '../chrome/yield-to-page.js';

// Start-up has its own work first; a file chosen in a dialog takes longer than this anyway.
const WARM_UP_DELAY_MS = 300;
const ROUNDS = 3;
const WORDS = 'the quick brown fox jumps over the lazy dog while the reader turns its pages'.split(' ');
const LINES = 40;

// One A4 page of text in a standard font, as the bytes of a PDF (so that the parser runs too).
function warmUpPdf(mupdf) {
  const doc = new mupdf.PDFDocument();
  try {
    const font = doc.addSimpleFont(new mupdf.Font('Times-Roman'));
    const resources = doc.addObject({ Font: { F1: font } });
    const lines = Array.from({ length: LINES }, (_, line) => {
      const text = WORDS.map((_, i) => WORDS[(line + i) % WORDS.length]).join(' ');
      return `BT /F1 11 Tf 48 ${790 - line * 18} Td (${text}) Tj ET`;
    });
    doc.insertPage(-1, doc.addPage([0, 0, 595, 842], 0, resources, lines.join('\n')));
    const buffer = doc.saveToBuffer('compress');
    try {
      return buffer.asUint8Array().slice();
    } finally {
      buffer.destroy();
    }
  } finally {
    doc.destroy();
  }
}

// The steps of one round, each a short piece of what opening a book does.
function* roundSteps(mupdf, bytes) {
  const doc = mupdf.Document.openDocument(bytes, 'application/pdf');
  try {
    yield;
    const page = doc.loadPage(0);
    try {
      const pixmap = page.toPixmap(mupdf.Matrix.scale(1.3, 1.3), mupdf.ColorSpace.DeviceRGB, false);
      pixmap.getPixels();
      pixmap.destroy();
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
    const bytes = warmUpPdf(mupdf);
    for (let round = 0; round < ROUNDS; round++) {
      const steps = roundSteps(mupdf, bytes);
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
