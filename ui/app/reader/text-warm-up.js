// A text book opened first after start-up took twice as long to show page 1 as the same book opened
// later: the MOBI reader's code (records, decompression, markup reduced to text) starts out
// interpreted, and the first text page laid out in the reader's typography matches and loads its
// faces. Soon after the page is ready (its PDF engine started), when the page is idle and no book is
// being opened, a made-up record is decompressed, a made-up book's markup reduced to text and a
// made-up page laid out off screen, a few rounds, one per idle moment, so that the first book meets
// them ready. It holds nothing afterwards.

import { decompressPalmDoc } from '../../lib/reader/mobi.js';
import { markupText } from '../../lib/reader/markup-text.js';
import { paginateText } from '../../lib/reader/text-pages.js';
import { currentLoad } from './book-load.js';
import { waitForEngine } from './book-engines.js';
import { madeUpTextPage } from './text-pages.js';

// After the PDF engine's own warm-up has begun.
const WARM_UP_DELAY_MS = 400;
const pageReady = () => waitForEngine('PDF', () => window.mupdf?.Document);
const ROUNDS = 6;
// Where requestIdleCallback is missing, a moment stands in for idleness.
const IDLE_FALLBACK_MS = 50;

const PARAGRAPH = 'Down the road the walkers went, talking of the river and the hills beyond it, until evening came. ';
const MARKUP = `<html><head><title>Warm-up</title></head><body><h2>CHAPTER I.<br/>A road</h2>${`<p>${PARAGRAPH.repeat(3)}</p>`.repeat(12)}</body></html>`;
// A record of literal bytes, as PalmDOC compression leaves plain text it finds no repeat in.
const RECORD = new TextEncoder().encode(PARAGRAPH.repeat(6));

const whenIdle = () => new Promise((resolve) => {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(resolve);
  else setTimeout(resolve, IDLE_FALLBACK_MS);
});

function warmUpRound() {
  decompressPalmDoc(RECORD);
  const text = markupText(new DOMParser().parseFromString(MARKUP, 'text/html').body);
  const page = paginateText(text)[0];
  const stage = document.createElement('div');
  stage.setAttribute('aria-hidden', 'true');
  stage.style.cssText = 'position:fixed;left:-10000px;top:0;width:800px;height:800px;overflow:hidden;visibility:hidden;contain:strict';
  stage.append(madeUpTextPage(page.text));
  document.body.append(stage);
  // Laid out now, while the page is idle.
  void stage.firstChild.offsetHeight;
  stage.remove();
}

export async function warmUpTextBooks() {
  const bookOpened = () => currentLoad() !== null;
  try {
    await pageReady();
    await new Promise((resolve) => setTimeout(resolve, WARM_UP_DELAY_MS));
    for (let round = 0; round < ROUNDS; round++) {
      await whenIdle();
      if (bookOpened()) return;
      warmUpRound();
    }
  } catch (failure) {
    console.warn('warming up the text pages failed:', failure);
  }
}
