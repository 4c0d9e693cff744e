// PDF pages on screen: the current page (and the next in spread mode) drawn by MuPDF as an image,
// with a transparent, selectable text layer of one box per word on top.
//
// MuPDF's calls are synchronous, and so is a render from start to end: the image goes straight into
// the canvas and the words over it in the same task, so a render is never overtaken half-way and
// the page is painted once, complete. (Painting the image alone first, a task before its words,
// doubled the paint of every page: page 1 of a long book came 0.4 s later, each turn 30 ms.)

import { rgbToRgba } from '../../lib/reader/pixels.js';
import { textLayerItems } from '../../lib/reader/pdf-text-layer.js';
import { tryFeature } from '../chrome/features.js';
import { removePdfPages } from './reader-view.js';
import { state } from '../chrome/state-record.js';

// The text layer's words are set in this font at one size, invisibly: only their boxes matter, and
// each word is scaled to its printed box. One size matters: the first paint of every distinct font
// size costs the engine a new font instance (~1.4 ms each here), and a page of words sized to their
// print has hundreds of sizes, which made a page's first paint take most of a second.
const LAYER_FONT = 'sans-serif';
const LAYER_FONT_SIZE = 100;
const MARGIN_MARKS_DELAY_MS = 80;

// Page numbers whose render is in progress.
export const renderingPages = new Set();
let measureContext = null;

// Forgets the pages being drawn (their book is gone or a new one is starting).
export function cancelPdfRenders() {
  renderingPages.clear();
}

function textWidth(text) {
  measureContext ??= document.createElement('canvas').getContext('2d');
  measureContext.font = `${LAYER_FONT_SIZE}px ${LAYER_FONT}`;
  return measureContext.measureText(text).width;
}

function wordSpan({ text, left, top, width, height }) {
  const span = document.createElement('span');
  span.textContent = text;
  span.style.left = `${left}px`;
  span.style.top = `${top}px`;
  // The word in the layer's font is scaled to the printed word's box, so that selections and marks
  // hug the print. The span keeps its text's own width: a narrower box, scaled, would leave the end
  // of the word outside the span for the pointer.
  const scaleY = height / LAYER_FONT_SIZE;
  const natural = textWidth(text.trimEnd());
  const scaleX = natural > 0 ? width / natural : scaleY;
  if (!(natural > 0)) span.style.width = `${width / scaleX}px`;
  span.style.transform = `scale(${scaleX}, ${scaleY})`;
  return span;
}

// Fills `container` with the words of `page` (a MuPDF page) placed for `scale`, `bounds` being the
// page's bounds at scale 1.
export function buildMupdfTextLayer(page, scale, bounds, container) {
  const structured = page.toStructuredText('preserve-spans');
  try {
    const words = document.createDocumentFragment();
    for (const item of textLayerItems(structured, scale, bounds)) {
      words.append(item.lineBreak ? document.createTextNode(' ') : wordSpan(item));
    }
    container.append(words);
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
  layer.style.fontSize = `${LAYER_FONT_SIZE}px`;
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
