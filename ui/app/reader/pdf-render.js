// PDF pages on screen: the current page (and the next in spread mode) drawn by MuPDF as an image,
// with a transparent, selectable text layer of its words on top.
//
// A render draws its pages (in the book's worker, see pdf-book.js) and then puts each image
// into the canvas and its words over it in one task, so the page is painted once, complete.
// (Painting the image alone first, a task before its words, doubled the paint of every page: page 1
// of a long book came 0.4 s later, each turn 30 ms.)

import { drawPagePixels } from '../../lib/reader/pixels.js';
import { pageLayerItems, textLayerRuns } from '../../lib/reader/pdf-text-layer.js';
import { tryFeature } from '../chrome/features.js';
import { drawPagesAhead, forgetPagesAhead, sameDrawing, takePageAhead } from './pdf-pages-ahead.js';
import { state } from '../chrome/state-record.js';

// The text layer's words are set invisibly in runs: one element for the words of a print line that
// a font like the print's, at the line's size and stretched by its spacing, lays out close to their
// print (a line set in a font unlike the book's, or in several, may take a few). Hundreds of
// positioned word boxes, one per word, made every page turn lay out and paint for tens of
// milliseconds; a few dozen runs of plain text cost little more than the image. A layer font of
// the same kind as the print's keeps a line in one run: any monospaced font fits monospaced print
// exactly, and the common Times- and Helvetica-like fonts come close to most books' text.
const LAYER_FONTS = Object.freeze({
  serif: '"Nimbus Roman", "Liberation Serif", "Times New Roman", serif',
  sans: '"Nimbus Sans", "Liberation Sans", Arial, sans-serif',
  mono: 'monospace',
});
// Fonts (a face at a size) whose characters were measured are kept, up to this many, for every
// page after.
const KEPT_FONTS = 64;
const MARGIN_MARKS_DELAY_MS = 80;

// Page numbers whose render is in progress.
export const renderingPages = new Set();
// The latest request of renderPDFPage: an earlier one still drawing drops its pages.
let latestRender = 0;
let measureContext = null;
let measureFont = '';
// The layer fonts' character widths in pixels: font ("face size") → character → width.
const fontWidths = new Map();

// The pixel buffers of the pages last put on screen, for the next pages drawn: a new buffer's memory
// took 5 ms a page to touch for the first time.
const MOST_SPARE_PIXELS = 2;
const sparePixels = [];

// A spare buffer of `length` bytes, or null; the spares of another length (another zoom) go.
function takeSparePixels(length) {
  while (sparePixels.length && sparePixels.at(-1).length !== length) sparePixels.pop();
  return sparePixels.pop() ?? null;
}

// Forgets the pages being drawn (their book is gone or a new one is starting).
export function cancelPdfRenders() {
  latestRender += 1;
  renderingPages.clear();
  sparePixels.length = 0;
  forgetPagesAhead();
}

// The width of `text` in the layer font for `face` at `size` px: the sum of its characters' (the
// layer sets text without kerning or ligatures), each measured alone by the engine at the size it
// is set in, once: at small sizes the engine rounds each glyph's advance, which no width scaled
// from another size gives.
function layerTextWidth(text, size, face) {
  const key = `${face} ${size}`;
  let widths = fontWidths.get(key);
  if (!widths) {
    if (fontWidths.size >= KEPT_FONTS) fontWidths.clear();
    widths = new Map();
    fontWidths.set(key, widths);
  }
  let width = 0;
  for (const character of text) {
    let advance = widths.get(character);
    if (advance === undefined) {
      advance = measureCharacter(character, `${size}px ${LAYER_FONTS[face]}`);
      widths.set(character, advance);
    }
    width += advance;
  }
  return width;
}

function measureCharacter(character, font) {
  measureContext ??= document.createElement('canvas').getContext('2d');
  if (measureFont !== font) {
    measureContext.font = font;
    measureFont = font;
  }
  return measureContext.measureText(character).width;
}

// A run is an empty inline box at the top of the layer's one line, its words overflowing it, placed
// by its margins (the right one takes back the left one's advance): in the flow, not positioned,
// the engine lays out and paints it with the layer rather than as a layer of its own, and a
// selection over several runs reads as one line of text.
function runSpan({ text, face, left, top, fontSize, lineHeight, letterSpacing, wordSpacing }) {
  const span = document.createElement('span');
  span.textContent = text;
  span.style.cssText = `margin:${top}px ${-left}px 0 ${left}px;font-family:${LAYER_FONTS[face]};font-size:${fontSize}px;`
    + `line-height:${lineHeight}px;letter-spacing:${letterSpacing}px;word-spacing:${wordSpacing}px`;
  return span;
}

// The runs of the words of `page` (a MuPDF page) placed for `scale`, `bounds` being the page's
// bounds at scale 1.
const mupdfTextRuns = (page, scale, bounds) => textLayerRuns(pageLayerItems(page, scale, bounds), layerTextWidth);

function appendTextRuns(container, textRuns) {
  const runs = document.createDocumentFragment();
  let last = null;
  for (const run of textRuns) {
    if (!run.lineBreak) {
      last = runSpan(run);
      runs.append(last);
    } else if (last) {
      // A line's end is a space after its last run, so that a selection running over it has one.
      last.firstChild.appendData(' ');
    } else {
      last = document.createElement('span');
      last.textContent = ' ';
      runs.append(last);
    }
  }
  container.append(runs);
}

// Fills `container` with the words of `page` (a MuPDF page) placed for `scale`, `bounds` being the
// page's bounds at scale 1.
export function buildMupdfTextLayer(page, scale, bounds, container) {
  appendTextRuns(container, mupdfTextRuns(page, scale, bounds));
}

// The first page of a run took a few hundred milliseconds more than the next book's to set and
// paint its text layer: the layer fonts were loaded then (for measuring in a canvas, and for laying
// out), and the code that fits the words to their print ran for the first time. While the reader is
// idle, the words of a small page (`items`, as the worker gives a page's) are fitted a few times and
// set once in a hidden layer.
const WARM_UP_ROUNDS = 4;

export function warmUpTextLayer(items) {
  let textRuns = [];
  for (let round = 0; round < WARM_UP_ROUNDS; round++) textRuns = textLayerRuns(items, layerTextWidth);
  const layer = textLayerElement(0, 1, 1);
  layer.style.visibility = 'hidden';
  layer.setAttribute('aria-hidden', 'true');
  appendTextRuns(layer, textRuns);
  document.body.append(layer);
  // Laid out now, shown in no frame.
  layer.getBoundingClientRect();
  layer.remove();
}

// The read-aloud section's state, when that section is installed.
function readAloudSpeaking() {
  return window.tts?.speaking === true;
}

// A page's frame stays on screen from turn to turn with the next page drawn into it: it is painted
// as a layer of its own (far less to paint at a turn than the reading area around it), and such a
// layer taken off the page waited tens of milliseconds for the frame being painted.
function pageFrame() {
  const wrap = document.createElement('div');
  wrap.className = 'pdf-page-wrap fadein';
  return wrap;
}

// The frame's canvas for an image of `width` × `height`: the one it has when that has the size (a
// new canvas put in its place took half as long again to paint as new pixels in the one there, and
// a few milliseconds to make), else a new one.
function frameCanvas(wrap, width, height) {
  const kept = wrap.querySelector(':scope > canvas');
  if (kept && kept.width === width && kept.height === height) return kept;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function fillPageFrame(wrap, number, image, cssWidth, cssHeight) {
  wrap.dataset.page = String(number);
  const canvas = frameCanvas(wrap, image.width, image.height);
  canvas.style.width = `${cssWidth}px`;
  canvas.style.height = `${cssHeight}px`;
  // A canvas kept in memory takes the pixels in a few milliseconds; the engine's accelerated one
  // took tens (and a bitmap made first, as many again).
  canvas.getContext('2d', { willReadFrequently: true }).putImageData(image, 0, 0);
  if (sparePixels.length < MOST_SPARE_PIXELS) sparePixels.push(image.data);
  const badge = document.createElement('div');
  badge.className = 'page-num-badge';
  badge.textContent = String(number);
  // What other features added to the last page (its margin marks) goes with it; a kept canvas
  // stays where it is.
  for (const child of [...wrap.children]) if (child !== canvas) child.remove();
  if (canvas.parentNode !== wrap) wrap.prepend(canvas);
  wrap.append(badge);
}

function textLayerElement(number, cssWidth, cssHeight) {
  const layer = document.createElement('div');
  layer.className = 'textLayer pdf-text-layer';
  layer.dataset.page = String(number);
  layer.style.width = `${cssWidth}px`;
  layer.style.height = `${cssHeight}px`;
  return layer;
}

function fillTextLayer(layer, textRuns, number) {
  try {
    appendTextRuns(layer, textRuns);
    try {
      window.applyTxtHighlights?.(layer, number);
    } catch {
      // A highlight that cannot be painted leaves the page readable.
    }
    if (state._lastSearch) {
      const query = state._lastSearch;
      setTimeout(() => tryFeature('paintPDFSearchHighlights', query), 0);
    }
  } catch (failure) {
    console.error('PDF text-layer render failed for page', number, failure);
  }
}

const screenDensity = () => window.devicePixelRatio || 1;

// Page `number` drawn on the page's thread by MuPDF at `scale`, its words placed for `zoom`.
function drawPageHere(doc, number, scale, zoom) {
  let page = null;
  try {
    page = doc.loadPage(number - 1);
    const bounds = page.getBounds();
    const { pixels, width, height } = drawPagePixels(window.mupdf, page, scale, takeSparePixels);
    let textRuns = [];
    try {
      textRuns = mupdfTextRuns(page, zoom, bounds);
    } catch (failure) {
      console.error('PDF text-layer render failed for page', number, failure);
    }
    return { image: new ImageData(pixels, width, height), textRuns };
  } finally {
    page?.destroy();
  }
}

// Page `number` drawn for the current zoom: its image and its text layer's runs, drawn in the book's
// worker (or here, when it has none or it failed). A page whose words cannot be read keeps its image.
async function preparePage(doc, number) {
  const zoom = state.zoom;
  // Drawn at the screen's pixel density, shown at the zoom's CSS size, so the text layer (in CSS
  // pixels) lies exactly over it.
  const density = screenDensity();
  const scale = zoom * density;
  const drawn = await doc.draw(number, scale, zoom);
  let page;
  if (drawn) {
    if (!drawn.items) console.error('PDF text-layer render failed for page', number);
    page = {
      image: new ImageData(drawn.pixels, drawn.width, drawn.height),
      textRuns: drawn.items ? textLayerRuns(drawn.items, layerTextWidth) : [],
    };
  } else {
    page = drawPageHere(doc, number, scale, zoom);
  }
  return { number, ...page, cssWidth: page.image.width / density, cssHeight: page.image.height / density };
}

// Shows a drawn page in `frame`, or in a new frame at the end of the reading area.
function showPage({ number, image, textRuns, cssWidth, cssHeight }, frame) {
  const wrap = frame ?? pageFrame();
  fillPageFrame(wrap, number, image, cssWidth, cssHeight);
  if (!frame) document.getElementById('canvas-area')?.append(wrap);
  const layer = textLayerElement(number, cssWidth, cssHeight);
  wrap.append(layer);
  fillTextLayer(layer, textRuns, number);
}

// What a page is drawn for now.
const currentDrawing = (doc) => ({ doc, zoom: state.zoom, density: screenDensity() });

// Page `number` drawn ahead or now: a promise of the drawing, or of the page's failure.
async function pageDrawing(doc, number) {
  const ahead = takePageAhead(currentDrawing(doc), number);
  return (ahead && await ahead) ?? preparePage(doc, number);
}

// The pages a turn forward shows next, drawn ahead once these are painted.
function drawNextPagesAhead(doc, shown, count) {
  const after = shown.at(-1);
  const numbers = shown.map((_, i) => after + 1 + i).filter((n) => n <= count);
  const drawing = currentDrawing(doc);
  drawPagesAhead(drawing, numbers, (number) => {
    // A page turned, zoomed or closed meanwhile has planned its own.
    if (!sameDrawing(drawing, currentDrawing(state.pdfDoc))) return null;
    // The turn itself draws it again, and says what failed.
    return preparePage(doc, number).catch(() => null);
  });
}

// Shows page `pageNum` (and the next one in spread mode) and makes it the current page. The pages
// shown before stay until the new ones are drawn, so a turn swaps one image for the next.
export async function renderPDFPage(pageNum) {
  const doc = state.pdfDoc;
  if (!doc) return;
  const render = ++latestRender;
  renderingPages.clear();
  // A page turn ends reading aloud; a new zoom or spread of the same page does not.
  if (pageNum !== state.currentPage && readAloudSpeaking()) tryFeature('ttsStop');
  // The page is current from the request on, so that a second turn before this one is drawn
  // goes on from it instead of repeating it.
  state.currentPage = pageNum;

  const count = doc.countPages();
  const numbers = (state.spreadMode ? [pageNum, pageNum + 1] : [pageNum]).filter((n) => n >= 1 && n <= count);
  for (const number of numbers) renderingPages.add(number);
  const drawings = await Promise.allSettled(numbers.map((number) => pageDrawing(doc, number)));
  if (render !== latestRender || state.pdfDoc !== doc) return;

  const frames = [...document.querySelectorAll('#canvas-area .pdf-page-wrap')];
  for (const extra of frames.splice(numbers.length)) extra.remove();
  numbers.forEach((number, i) => {
    const { status, value, reason } = drawings[i];
    renderingPages.delete(number);
    try {
      if (status === 'rejected') throw reason;
      showPage(value, frames[i]);
    } catch (failure) {
      // The frame must not go on showing the page before.
      frames[i]?.remove();
      console.error('PDF render error page', number, failure);
    }
  });
  drawNextPagesAhead(doc, numbers, count);

  const box = document.getElementById('page-input');
  if (box) box.value = String(pageNum);
  window.updateProgress();
  setTimeout(() => tryFeature('renderMarginMarks'), MARGIN_MARKS_DELAY_MS);
}

Object.assign(window, { renderPDFPage, buildMupdfTextLayer, renderingPages });
