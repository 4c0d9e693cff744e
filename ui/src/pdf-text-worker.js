// Reads the text of a PDF's pages and draws them off the page's thread, with its own MuPDF and its
// own copy of the book, while the page stays free. The page sends { engine: the compiled WebAssembly
// module, bytes } once, and then requests: { from, to }, a range of pages whose text to read,
// answered { range: readPdfPages's answer, from } with a { warn } for each page without text; or
// { draw: { id, number, scale, zoom } }, a page to draw at `scale` with its text layer's words placed
// for `zoom`, answered { drawn: { id, pixels, width, height, items } } (the pixels' buffer handed
// over) or { drawFailed: { id, message } }. The worker answers { started } once the book is open, or
// { failed }. The page ends the worker once it has heard enough.
//
// MuPDF is imported only once the engine has arrived: its module waits for its WebAssembly at the
// top level, which would hold back everything after it, the listener for that very message too.
import { drawPagePixels } from '../lib/reader/pixels.js';
import { readPdfPages } from '../lib/reader/pdf-text.js';
import { pageLayerItems } from '../lib/reader/pdf-text-layer.js';

const failureText = (failure) => String(failure?.message ?? failure);

function useCompiledEngine(engine) {
  // MuPDF's module factory reads its options from this global when its module initialises.
  globalThis.$libmupdf_wasm_Module = {
    instantiateWasm(imports, receiveInstance) {
      WebAssembly.instantiate(engine, imports).then((instance) => receiveInstance(instance, engine),
        (failure) => self.postMessage({ failed: `the engine did not start: ${failureText(failure)}` }));
      return {};
    },
  };
}

let mupdf = null;

async function openBook({ engine, bytes }) {
  useCompiledEngine(engine);
  mupdf = await import('mupdf');
  const doc = mupdf.Document.openDocument(new Uint8Array(bytes), 'application/pdf');
  // As on the page's thread, the page tree is walked for each page: mapping all of it first made
  // reading a long book's text slower.
  doc.setPageTreeCache?.(false);
  return doc;
}

async function readRange(doc, { from, to }) {
  const warn = (number, failure) => self.postMessage({ warn: { number, message: failureText(failure) } });
  self.postMessage({ range: await readPdfPages(doc, { from, to, warn }), from });
}

// The words of `page` placed for `zoom`, or null when they cannot be read (the page keeps its image).
function layerItems(page, zoom, bounds) {
  try {
    return pageLayerItems(page, zoom, bounds);
  } catch {
    return null;
  }
}

function drawPage(doc, { id, number, scale, zoom }) {
  let page = null;
  try {
    page = doc.loadPage(number - 1);
    const bounds = page.getBounds();
    const { pixels, width, height } = drawPagePixels(mupdf, page, scale);
    const items = layerItems(page, zoom, bounds);
    self.postMessage({ drawn: { id, pixels, width, height, items } }, [pixels.buffer]);
  } catch (failure) {
    self.postMessage({ drawFailed: { id, message: failureText(failure) } });
  } finally {
    page?.destroy();
  }
}

let opened = null;
self.onmessage = ({ data }) => {
  let step;
  if (!opened) step = (opened = openBook(data)).then(() => self.postMessage({ started: true }));
  else if (data.draw) step = opened.then((doc) => drawPage(doc, data.draw));
  else step = opened.then((doc) => readRange(doc, data));
  step.catch((failure) => self.postMessage({ failed: failureText(failure) }));
};
