// PDF pages on screen: the current page (and the next in spread mode) drawn by MuPDF as an image,
// with a transparent, selectable text layer of its words on top.
//
// MuPDF's calls are synchronous, and so is a render from start to end: the image goes straight into
// the canvas and the words over it in the same task, so a render is never overtaken half-way and
// the page is painted once, complete. (Painting the image alone first, a task before its words,
// doubled the paint of every page: page 1 of a long book came 0.4 s later, each turn 30 ms.)

import { rgbToRgba } from '../../lib/reader/pixels.js';
import { textLayerItems, textLayerRuns } from '../../lib/reader/pdf-text-layer.js';
import { tryFeature } from '../chrome/features.js';
import { removePdfPages } from './reader-view.js';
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
let measureContext = null;
let measureFont = '';
// The layer fonts' character widths in pixels: font ("face size") → character → width.
const fontWidths = new Map();

// Forgets the pages being drawn (their book is gone or a new one is starting).
export function cancelPdfRenders() {
  renderingPages.clear();
}

// The kind of a print font (a MuPDF font), for the layer font set over it.
function faceOfFont(font) {
  try {
    if (font.isMono()) return 'mono';
    return font.isSerif() ? 'serif' : 'sans';
  } catch {
    return 'serif';
  }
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

// Fills `container` with the words of `page` (a MuPDF page) placed for `scale`, `bounds` being the
// page's bounds at scale 1.
export function buildMupdfTextLayer(page, scale, bounds, container) {
  const structured = page.toStructuredText('preserve-spans');
  try {
    // A page's words share a few fonts: each is asked its kind once.
    const faces = new Map();
    const faceOf = (font) => {
      let face = faces.get(font?.pointer);
      if (!face) {
        face = faceOfFont(font);
        faces.set(font?.pointer, face);
      }
      return face;
    };
    const runs = document.createDocumentFragment();
    let last = null;
    for (const run of textLayerRuns(textLayerItems(structured, scale, bounds, faceOf), layerTextWidth)) {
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
  } finally {
    structured.destroy();
  }
}

// The read-aloud section's state, when that section is installed.
function readAloudSpeaking() {
  return window.tts?.speaking === true;
}

function pageElement(number, image, cssWidth, cssHeight) {
  const wrap = document.createElement('div');
  wrap.className = 'pdf-page-wrap fadein';
  wrap.dataset.page = String(number);
  const canvas = document.createElement('canvas');
  canvas.width = image.width;
  canvas.height = image.height;
  canvas.style.width = `${cssWidth}px`;
  canvas.style.height = `${cssHeight}px`;
  // A canvas kept in memory takes the pixels in a few milliseconds; the engine's accelerated one
  // took tens (and a bitmap made first, as many again).
  canvas.getContext('2d', { willReadFrequently: true }).putImageData(image, 0, 0);
  const badge = document.createElement('div');
  badge.className = 'page-num-badge';
  badge.textContent = String(number);
  wrap.append(canvas, badge);
  return wrap;
}

function textLayerElement(number, cssWidth, cssHeight) {
  const layer = document.createElement('div');
  layer.className = 'textLayer pdf-text-layer';
  layer.dataset.page = String(number);
  layer.style.width = `${cssWidth}px`;
  layer.style.height = `${cssHeight}px`;
  return layer;
}

function fillTextLayer(page, scale, bounds, layer, number) {
  try {
    buildMupdfTextLayer(page, scale, bounds, layer);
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

function drawPage(doc, number) {
  let page = null;
  let pixmap = null;
  try {
    page = doc.loadPage(number - 1);
    const bounds = page.getBounds();
    const scale = state.zoom;
    // Drawn at the screen's pixel density, shown at the zoom's CSS size, so the text layer (in CSS
    // pixels) lies exactly over it.
    const density = window.devicePixelRatio || 1;
    pixmap = page.toPixmap(window.mupdf.Matrix.scale(scale * density, scale * density), window.mupdf.ColorSpace.DeviceRGB, false);
    const width = pixmap.getWidth();
    const height = pixmap.getHeight();
    const image = new ImageData(rgbToRgba(pixmap.getPixels(), width, height, pixmap.getStride()), width, height);
    pixmap.destroy();
    pixmap = null;

    const cssWidth = width / density;
    const cssHeight = height / density;
    const wrap = pageElement(number, image, cssWidth, cssHeight);
    document.getElementById('canvas-area')?.append(wrap);
    const layer = textLayerElement(number, cssWidth, cssHeight);
    wrap.append(layer);
    fillTextLayer(page, scale, bounds, layer, number);
  } catch (failure) {
    console.error('PDF render error page', number, failure);
  } finally {
    pixmap?.destroy();
    page?.destroy();
    renderingPages.delete(number);
  }
}

// Shows page `pageNum` (and the next one in spread mode) and makes it the current page.
export async function renderPDFPage(pageNum) {
  const doc = state.pdfDoc;
  if (!doc) return;
  renderingPages.clear();
  // A page turn ends reading aloud; a new zoom or spread of the same page does not.
  if (pageNum !== state.currentPage && readAloudSpeaking()) tryFeature('ttsStop');
  // The page is current from the request on, so that a second turn before this one is drawn
  // goes on from it instead of repeating it.
  state.currentPage = pageNum;
  removePdfPages();

  const count = doc.countPages();
  const numbers = (state.spreadMode ? [pageNum, pageNum + 1] : [pageNum]).filter((n) => n >= 1 && n <= count);
  for (const number of numbers) {
    if (renderingPages.has(number)) continue;
    renderingPages.add(number);
    drawPage(doc, number);
  }

  const box = document.getElementById('page-input');
  if (box) box.value = String(pageNum);
  window.updateProgress();
  setTimeout(() => tryFeature('renderMarginMarks'), MARGIN_MARKS_DELAY_MS);
}

Object.assign(window, { renderPDFPage, buildMupdfTextLayer, renderingPages });
