// Reads the text of a PDF's pages off the page's thread, with its own MuPDF and its own copy of the
// book, while the page draws and turns pages with its own. The page sends { engine: the compiled
// WebAssembly module, bytes } once, and then ranges of pages, { from, to }; the worker answers
// { started } once the book is open, { range: readPdfPages's answer, from } for each range, { warn }
// for each page without text, or { failed }. The page ends the worker once it has heard enough.
//
// MuPDF is imported only once the engine has arrived: its module waits for its WebAssembly at the
// top level, which would hold back everything after it, the listener for that very message too.
import { readPdfPages } from '../lib/reader/pdf-text.js';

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

async function openBook({ engine, bytes }) {
  useCompiledEngine(engine);
  const mupdf = await import('mupdf');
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

let opened = null;
self.onmessage = ({ data }) => {
  const step = opened ? opened.then((doc) => readRange(doc, data)) : (opened = openBook(data)).then(() => self.postMessage({ started: true }));
  step.catch((failure) => self.postMessage({ failed: failureText(failure) }));
};
