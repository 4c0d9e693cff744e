// The same work as the reader's, done by pdf.js (its worker doing the parsing) in a plain page of
// MiniBrowser: a book's first page drawn with its text layer, the text of every page, and page
// turns. Served with pdf.js's files by bench/pdfjs-in-minibrowser.mjs; the bench calls openBook.
import * as pdfjs from '/pdfjs/build/pdf.mjs';
import { longestPause, nextPaint } from '/page-timing.js';

pdfjs.GlobalWorkerOptions.workerSrc = '/pdfjs/build/pdf.worker.mjs';

async function drawPage(doc, number, zoom) {
  const page = await doc.getPage(number);
  const viewport = page.getViewport({ scale: zoom });
  const wrap = document.createElement('div');
  wrap.style.cssText = `position:relative;width:${viewport.width}px;height:${viewport.height}px`;
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  const layer = document.createElement('div');
  layer.className = 'textLayer';
  layer.style.cssText = 'position:absolute;inset:0;color:transparent';
  wrap.append(canvas, layer);
  document.body.replaceChildren(wrap);
  await page.render({ canvasContext: canvas.getContext('2d'), viewport }).promise;
  await new pdfjs.TextLayer({ textContentSource: page.streamTextContent(), container: layer, viewport }).render();
  await nextPaint();
  page.cleanup();
}

async function allText(doc) {
  let characters = 0;
  for (let number = 1; number <= doc.numPages; number++) {
    const page = await doc.getPage(number);
    const content = await page.getTextContent();
    for (const item of content.items) characters += item.str?.length ?? 0;
    page.cleanup();
  }
  return characters;
}

window.openBook = async (url, zoom, turnFrom, turns) => {
  const data = new Uint8Array(await (await fetch(url)).arrayBuffer());
  const started = performance.now();
  const { result, longestPauseMs } = await longestPause(async () => {
    const task = pdfjs.getDocument({ data, standardFontDataUrl: '/pdfjs/standard_fonts/', cMapUrl: '/pdfjs/cmaps/', wasmUrl: '/pdfjs/wasm/' });
    const doc = await task.promise;
    await drawPage(doc, 1, zoom);
    const firstPageMs = performance.now() - started;
    const characters = await allText(doc);
    return { task, doc, firstPageMs, characters, allTextMs: performance.now() - started };
  });
  const { task, doc, ...opened } = result;
  const turnTimes = [];
  await drawPage(doc, turnFrom, zoom);
  for (let number = turnFrom + 1; number <= Math.min(turnFrom + turns, doc.numPages); number++) {
    const turnStarted = performance.now();
    await drawPage(doc, number, zoom);
    turnTimes.push(performance.now() - turnStarted);
  }
  await task.destroy();
  return { ...opened, longestPauseMs, turnTimes };
};
document.documentElement.dataset.ready = 'yes';
