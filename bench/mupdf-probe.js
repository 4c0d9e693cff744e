// The least of the reader's work on a PDF, done by MuPDF.js alone in a plain page of MiniBrowser:
// page 1 drawn (its image and the words of its text layer read, nothing put on screen), then the
// plain text of every page, all in one go on the page's thread. The engine is warmed first on the
// book's own first pages, as the reader warms its engine before a book is opened. Served by
// bench/mupdf-in-minibrowser.mjs; the bench calls openBook, which also answers the size MuPDF's
// heap has grown to.

// MuPDF's module reads its options from this global when it initialises, and leaves its heap there.
globalThis.$libmupdf_wasm_Module = {};
const mupdf = await import('/mupdf/mupdf.js');

const WARM_UP_PAGES = 20;

function pageText(doc, index) {
  const page = doc.loadPage(index);
  const text = page.toStructuredText();
  const characters = text.asText().length;
  text.destroy();
  page.destroy();
  return characters;
}

function drawPage(doc, index, zoom) {
  const page = doc.loadPage(index);
  const pixmap = page.toPixmap(mupdf.Matrix.scale(zoom, zoom), mupdf.ColorSpace.DeviceRGB, false);
  pixmap.getPixels();
  pixmap.destroy();
  const words = page.toStructuredText('preserve-spans');
  words.walk({ onChar() {}, endLine() {} });
  words.destroy();
  page.destroy();
}

function warmUp(data, zoom) {
  const doc = mupdf.Document.openDocument(data.slice(), 'application/pdf');
  drawPage(doc, 0, zoom);
  for (let index = 0; index < Math.min(WARM_UP_PAGES, doc.countPages()); index++) pageText(doc, index);
  doc.destroy();
}

window.openBook = async (url, zoom) => {
  const data = new Uint8Array(await (await fetch(url)).arrayBuffer());
  warmUp(data, zoom);
  const started = performance.now();
  const doc = mupdf.Document.openDocument(data, 'application/pdf');
  drawPage(doc, 0, zoom);
  const firstPageMs = performance.now() - started;
  let characters = 0;
  for (let index = 0; index < doc.countPages(); index++) characters += pageText(doc, index);
  const allTextMs = performance.now() - started;
  doc.destroy();
  return { firstPageMs, allTextMs, characters, engineHeap: globalThis.$libmupdf_wasm_Module.HEAPU8?.byteLength ?? 0 };
};
document.documentElement.dataset.ready = 'yes';
