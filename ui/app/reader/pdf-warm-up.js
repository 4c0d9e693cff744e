// Books are opened in the run's PDF worker (pdf-book-channel.js), whose MuPDF starts out interpreted
// and is compiled to its faster tiers only as its code is used: soon after the engine is ready,
// while no book is being opened, the worker is made and handed a small page set in embedded faces
// of every kind to warm its engine up on, so that the first book the user opens meets an engine
// already compiled for that work; the page's fonts for the text layer are loaded meanwhile. A book
// opened first makes the worker itself, without it.

import { currentLoad } from './book-load.js';
import { bookWorker } from './pdf-book-channel.js';
import { warmUpTextLayer } from './pdf-render.js';

// Start-up has its own work first; a file chosen in a dialog takes longer than this anyway.
const WARM_UP_DELAY_MS = 300;

// One page of text in embedded faces of each kind books carry, made at build time.
const WARM_UP_PDF = '/assets/warm-up.pdf';

async function warmUpPdf() {
  const response = await fetch(WARM_UP_PDF);
  if (!response.ok) throw new Error(`${WARM_UP_PDF}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

export async function warmUpPdfEngine() {
  await new Promise((resolve) => setTimeout(resolve, WARM_UP_DELAY_MS));
  const bookOpened = () => currentLoad() !== null;
  if (bookOpened()) return;
  try {
    const bytes = await warmUpPdf();
    if (bookOpened()) return;
    bookWorker(bytes, (items) => {
      if (!bookOpened()) warmUpTextLayer(items);
    });
  } catch (failure) {
    console.warn('warming up the PDF engine failed:', failure);
  }
}
