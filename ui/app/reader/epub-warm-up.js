// The first EPUB section of a run took up to 100 ms longer to show than the same section later: the
// sanitiser's code starts out interpreted, the reading-system sheets are fetched and parsed for the
// first frame, the first formula laid out loads the engine's mathematical faces, and the first entry
// inflated starts the engine's decompressor (5 ms for the book's smallest file). Soon after
// start-up, while no book is being opened, an empty entry is inflated, a made-up section with a
// formula is cleaned and dressed a few times, one round per task, and laid out once in a frame of
// its own off screen, so that the first book the user opens meets all of that ready. A book opened
// meanwhile stops it.

import { readCapped } from '../../lib/archive/capped-entry.js';
import { BOOK_PARSER_TYPES } from '../../lib/reader/book-markup.js';
import { sanitizeBookDocument } from './book-sanitizer.js';
import { currentLoad } from './book-load.js';
import { dressEpubDocument } from './epub-styles.js';
import { nextTask } from '../chrome/yield-to-page.js';

// After the PDF engine's own warm-up has begun; a file chosen in a dialog takes longer anyway.
const WARM_UP_DELAY_MS = 600;
const ROUNDS = 12;
// How long the frame may take to load its sheets before it is let go all the same.
const FRAME_WAIT_MS = 3000;
const COLUMN_WIDTH_PX = 700;

const FORMULA = '<math xmlns="http://www.w3.org/1998/Math/MathML" display="block"><mrow><mi>A</mi><mo>=</mo>'
  + '<munderover><mo>&#x2211;</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover>'
  + '<msub><mi>a</mi><mi>i</mi></msub><msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mfrac><mn>1</mn><msqrt><mi>n</mi></msqrt></mfrac></mrow></math>';
const DRAWING = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10"><rect width="10" height="10"/></svg>';

// A section as epub.js serialises one: a heading, styled words, a formula, a drawing.
const SECTION = '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" lang="en"><head><title>Warm-up</title>'
  + '<style>p { text-indent: 1em }</style></head><body><section epub:type="chapter" id="c1"><h2>A section</h2>'
  + `<p>Some <em>words</em>, <strong>more</strong> and <a href="#c1">a link</a>.</p>${FORMULA}<p>${DRAWING}</p></section></body></html>`;

// Deflated nothing.
const EMPTY_DEFLATED = Uint8Array.from([0x03, 0x00]);

const cleanSection = () => sanitizeBookDocument(SECTION, BOOK_PARSER_TYPES.html, dressEpubDocument);

// Laid out once, off screen and unseen, then removed; `stopped()` lets it go early.
async function layOutOnce(markup, stopped) {
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-same-origin');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.style.cssText = `position:fixed;left:-10000px;top:0;width:${COLUMN_WIDTH_PX}px;height:600px;visibility:hidden;border:0`;
  try {
    const loaded = new Promise((resolve) => {
      frame.addEventListener('load', resolve, { once: true });
      setTimeout(resolve, FRAME_WAIT_MS);
    });
    frame.srcdoc = markup;
    document.body.append(frame);
    await loaded;
    if (!stopped()) void frame.contentDocument?.body?.offsetHeight;
  } finally {
    frame.remove();
  }
}

export async function warmUpEpubSections() {
  await new Promise((resolve) => setTimeout(resolve, WARM_UP_DELAY_MS));
  const bookOpened = () => currentLoad() !== null;
  try {
    await readCapped({ name: 'warm-up', stored: false, data: EMPTY_DEFLATED }, 0);
    for (let round = 0; round < ROUNDS; round++) {
      if (bookOpened()) return;
      cleanSection();
      await nextTask();
    }
    if (!bookOpened()) await layOutOnce(cleanSection(), bookOpened);
  } catch (failure) {
    console.warn('warming up the EPUB sections failed:', failure);
  }
}
