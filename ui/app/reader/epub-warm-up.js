// The first EPUB section of a run took up to 100 ms longer to show than the same section later: the
// sanitiser's code starts out interpreted, and so does epub.js's (its opening, its rendition, its
// frames), the reading-system sheets are fetched and parsed for the first frame, the first formula
// laid out loads the engine's mathematical faces, and the first entry inflated starts the engine's
// decompressor (5 ms for the book's smallest file). Soon after start-up, while no book is being
// opened, an empty entry is inflated, a made-up book of one section with a formula is opened and
// shown once, the reader's way, in a rendition of its own off screen, and the section is cleaned and
// dressed a few times more, one round per task, so that the first book the user opens meets all of
// that ready. A book opened meanwhile stops it.

import { readCapped } from '../../lib/archive/capped-entry.js';
import { BOOK_PARSER_TYPES } from '../../lib/reader/book-markup.js';
import { sanitizeBookDocument } from './book-sanitizer.js';
import { currentLoad } from './book-load.js';
import { documentLibrary } from './book-engines.js';
import { openEpubBook, renderEpub } from './epub-opening.js';
import { firstDisplay } from './epub-rendition.js';
import { dressEpubDocument } from './epub-styles.js';
import { withTimeout } from './epub-text.js';
import { nextTask } from '../chrome/yield-to-page.js';

// After the PDF engine's own warm-up has begun; a file chosen in a dialog takes longer anyway.
const WARM_UP_DELAY_MS = 600;
const ROUNDS = 12;
// How long the made-up book may take to show before it is let go all the same.
const SHOW_WAIT_MS = 3000;
const STAGE_SIZE_PX = 700;

const FORMULA = '<math xmlns="http://www.w3.org/1998/Math/MathML" display="block"><mrow><mi>A</mi><mo>=</mo>'
  + '<munderover><mo>&#x2211;</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover>'
  + '<msub><mi>a</mi><mi>i</mi></msub><msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mfrac><mn>1</mn><msqrt><mi>n</mi></msqrt></mfrac></mrow></math>';
const DRAWING = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10"><rect width="10" height="10"/></svg>';

const sectionMarkup = (head) => '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" lang="en"><head>'
  + `<title>Warm-up</title>${head}<style>p { text-indent: 1em }</style></head><body><section epub:type="chapter" id="c1"><h2>A section</h2>`
  + `<p>Some <em>words</em>, <strong>more</strong> and <a href="#c1">a link</a>.</p>${FORMULA}<p>${DRAWING}</p></section></body></html>`;

// A section as epub.js serialises one: a heading, styled words, a formula, a drawing.
const SECTION = sectionMarkup('');

const XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>';
// The made-up book: that section, with a style sheet of its own, and a contents list.
const BOOK_FILES = {
  'META-INF/container.xml': `${XML_DECLARATION}<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">`
    + '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>',
  'OEBPS/content.opf': `${XML_DECLARATION}<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">`
    + '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">warm-up</dc:identifier><dc:title>Warm-up</dc:title>'
    + '<dc:language>en</dc:language><meta property="dcterms:modified">2020-01-01T00:00:00Z</meta></metadata><manifest>'
    + '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
    + '<item id="s1" href="s1.xhtml" media-type="application/xhtml+xml" properties="mathml svg"/>'
    + '<item id="css" href="style.css" media-type="text/css"/></manifest><spine><itemref idref="s1"/></spine></package>',
  'OEBPS/nav.xhtml': `${XML_DECLARATION}<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title>`
    + '</head><body><nav epub:type="toc"><ol><li><a href="s1.xhtml">A section</a></li></ol></nav></body></html>',
  'OEBPS/s1.xhtml': XML_DECLARATION + sectionMarkup('<link rel="stylesheet" type="text/css" href="style.css"/>'),
  'OEBPS/style.css': 'h2 { font-weight: bold } em { font-style: italic }',
};

async function madeUpBook(JSZip) {
  const zip = new JSZip();
  zip.file('mimetype', 'application/epub+zip');
  for (const [name, text] of Object.entries(BOOK_FILES)) zip.file(name, text);
  // Stored: deflating took JSZip longer than the rest of the warm-up, while the page was starting.
  return zip.generateAsync({ type: 'uint8array', compression: 'STORE' });
}

// Deflated nothing.
const EMPTY_DEFLATED = Uint8Array.from([0x03, 0x00]);

const cleanSection = () => sanitizeBookDocument(SECTION, BOOK_PARSER_TYPES.html, dressEpubDocument);

// Opened and shown once, off screen and unseen, then let go.
async function showMadeUpBook() {
  const ePub = await documentLibrary('EPUB', 'ePub');
  const book = await openEpubBook(ePub, await madeUpBook(await documentLibrary('ZIP', 'JSZip')));
  const stage = document.createElement('div');
  stage.setAttribute('aria-hidden', 'true');
  stage.style.cssText = `position:fixed;left:-10000px;top:0;width:${STAGE_SIZE_PX}px;height:${STAGE_SIZE_PX}px;visibility:hidden`;
  document.body.append(stage);
  try {
    await withTimeout(firstDisplay(renderEpub(book, stage, STAGE_SIZE_PX)), SHOW_WAIT_MS, 'warm-up display');
  } finally {
    book.destroy();
    stage.remove();
  }
}

export async function warmUpEpubSections() {
  await new Promise((resolve) => setTimeout(resolve, WARM_UP_DELAY_MS));
  const bookOpened = () => currentLoad() !== null;
  try {
    await readCapped({ name: 'warm-up', stored: false, data: EMPTY_DEFLATED }, 0);
    if (!bookOpened()) await showMadeUpBook();
    for (let round = 0; round < ROUNDS; round++) {
      if (bookOpened()) return;
      cleanSection();
      await nextTask();
    }
  } catch (failure) {
    console.warn('warming up the EPUB sections failed:', failure);
  }
}
