// The open PDF, off the page's thread: this worker opens each book once, with an engine of its own,
// and then draws its pages, reads their text and its outline as the page asks, so that no step of
// opening or reading a book holds the page. One worker serves the books of a run in turn, its engine
// warmed up before the first. The page sends { engine: the bytes of MuPDF's WebAssembly module,
// warmUp: the bytes of a small PDF to warm the engine up on (or none) } once, then for each book
// { open: { bytes (handed over), opening: the page the book opens at } }, answered
// { opened: { locked, count, title, firstBounds, showable } } once the book is open and its opening
// page (or, failing that, any page) found loadable, or { refused: message } when MuPDF cannot open
// it; then requests, and { close: true } when the book is closed. { failed } tells that the worker
// itself cannot go on; { warmedUp: { items } } that the warm-up is done, with the text layer words
// of its page. Requests are { id, ask, ...arguments }:
// - 'draw' { number, scale, zoom }: the page drawn at `scale`, its text layer's words placed for
//   `zoom` (none without one) and the text read-aloud speaks of it: { pixels (their buffer handed
//   over), width, height, items, spoken (each null when unreadable) };
// - 'text' { from, to }: readPdfPages's answer for those pages, a { warn, id } sent for each page
//   without text;
// - 'outline': the outline as readOutline reads it;
// - 'bounds' { number }: the page's bounds at scale 1;
// each answered { id, answer } or { id, failure }. Messages are served in the order they come.
//
// MuPDF is imported only once the engine has arrived: its module waits for its WebAssembly at the
// top level, which would hold back everything after it, the listener for that very message too.
import { bandedPageText } from '../lib/annotations/read-aloud-text.js';
import { drawPagePixels } from '../lib/reader/pixels.js';
import { readOutline } from '../lib/reader/pdf-contents.js';
import { pageBounds, pdfBookFacts } from '../lib/reader/pdf-book-facts.js';
import { readPdfPages } from '../lib/reader/pdf-text.js';
import { pageLayerItems } from '../lib/reader/pdf-text-layer.js';

const failureText = (failure) => String(failure?.message ?? failure);
const WARM_UP_ROUNDS = 8;
const WARM_UP_SCALE = 1.3;

// The engine is compiled here from the bytes the page started its own from (never the page's compiled
// module, whose code tiered up on two threads at once has crashed the web process).
function useEngineBytes(engine) {
  // MuPDF's module factory reads its options from this global when its module initialises.
  globalThis.$libmupdf_wasm_Module = {
    instantiateWasm(imports, receiveInstance) {
      WebAssembly.instantiate(engine, imports).then(({ instance, module }) => receiveInstance(instance, module),
        (failure) => self.postMessage({ failed: `the engine did not start: ${failureText(failure)}` }));
      return {};
    },
  };
}

let mupdf = null;

async function startEngine(engine) {
  useEngineBytes(engine);
  try {
    mupdf = await import('mupdf');
  } catch (failure) {
    throw new Error(`the engine did not load: ${failureText(failure)}`);
  }
}

async function openBook({ bytes, opening }) {
  let doc;
  try {
    doc = mupdf.Document.openDocument(new Uint8Array(bytes), 'application/pdf');
    // The page tree is walked for each page: mapping all of it on the first page looked up takes
    // a long book's first page a few hundred milliseconds, and made reading its text slower.
    doc.setPageTreeCache?.(false);
    self.postMessage({ opened: await pdfBookFacts(doc, opening) });
    return doc;
  } catch (failure) {
    doc?.destroy();
    self.postMessage({ refused: failureText(failure) });
    return null;
  }
}

// Whether a book has come since the warm-up started: it stops the warm-up, which that book's own
// opening does better.
let bookCame = false;

// MuPDF's WebAssembly starts out interpreted and is compiled to its faster tiers only as its code is
// used: the first book of a run was drawn about three times slower than the next, and a book's own
// embedded faces, loaded by code a page in a built-in face never runs, made its first page three
// times slower again. A small page set in embedded faces of every kind is opened, drawn and read a
// few times, a round a task, unless a book comes first. A warm-up that fails leaves a slower engine,
// and nothing else.
// The words of the page are handed to the page at the end, { warmedUp: { items } }, for it to warm
// its own part of showing a page up on.
async function warmUp(bytes) {
  let items = null;
  for (let round = 0; bytes && round < WARM_UP_ROUNDS && !bookCame; round++) {
    try {
      items = warmUpRound(new Uint8Array(bytes));
    } catch {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  if (items && !bookCame) self.postMessage({ warmedUp: { items } });
}

function warmUpRound(bytes) {
  const doc = mupdf.Document.openDocument(bytes, 'application/pdf');
  try {
    const page = doc.loadPage(0);
    try {
      drawPagePixels(mupdf, page, WARM_UP_SCALE);
      const items = pageLayerItems(page, WARM_UP_SCALE, page.getBounds());
      const text = page.toStructuredText();
      text.asText();
      text.destroy();
      return items;
    } finally {
      page.destroy();
    }
  } finally {
    doc.destroy();
  }
}

// The words of `page` placed for `zoom`, or null when they cannot be read (the page keeps its image).
function layerItems(page, zoom, bounds) {
  try {
    return pageLayerItems(page, zoom, bounds);
  } catch {
    return null;
  }
}

// The text read-aloud speaks of `page`, or null when it cannot be read.
function spokenText(page, bounds) {
  let structured = null;
  try {
    structured = page.toStructuredText();
    return bandedPageText(structured, bounds);
  } catch {
    return null;
  } finally {
    structured?.destroy();
  }
}

function drawPage(doc, { number, scale, zoom }) {
  const page = doc.loadPage(number - 1);
  try {
    const bounds = page.getBounds();
    const { pixels, width, height } = drawPagePixels(mupdf, page, scale);
    const drawn = zoom ? { items: layerItems(page, zoom, bounds), spoken: spokenText(page, bounds) } : {};
    return { answer: { pixels, width, height, ...drawn }, handOver: [pixels.buffer] };
  } finally {
    page.destroy();
  }
}

async function answer(doc, { id, ask, ...request }) {
  const warn = (number, failure) => self.postMessage({ warn: { number, message: failureText(failure) }, id });
  switch (ask) {
    case 'draw': return drawPage(doc, request);
    case 'text': return { answer: await readPdfPages(doc, { from: request.from, to: request.to, warn }) };
    case 'outline': return { answer: await readOutline(doc) };
    case 'bounds': return { answer: pageBounds(doc, request.number) };
    default: throw new Error(`no such request: ${ask} (${id})`);
  }
}

// The last step taken: each message's step follows it, so that they are served in order.
let lastStep = null;
// The open book's MuPDF document.
let book = null;

function step(data) {
  if (!lastStep) {
    return startEngine(data.engine).then(() => warmUp(data.warmUp));
  }
  if (data.open) {
    bookCame = true;
    return async () => {
      book?.destroy();
      book = await openBook(data.open);
    };
  }
  if (data.close) {
    return () => {
      book?.destroy();
      book = null;
    };
  }
  return async () => {
    try {
      if (!book) throw new Error('no book is open');
      const { answer: value, handOver = [] } = await answer(book, data);
      self.postMessage({ id: data.id, answer: value }, handOver);
    } catch (failure) {
      self.postMessage({ id: data.id, failure: failureText(failure) });
    }
  };
}

self.onmessage = ({ data }) => {
  const next = step(data);
  lastStep = typeof next === 'function' ? lastStep.then(next) : next;
  // Without an engine nothing after can be served: the page has heard why.
  lastStep = lastStep.catch((failure) => {
    self.postMessage({ failed: failureText(failure) });
    throw failure;
  });
};
