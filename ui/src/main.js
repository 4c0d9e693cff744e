// The module bundle's entry: the bridge first (its module has no dependency on MuPDF), then MuPDF,
// whose WebAssembly module initialises before this body runs, and mark.js, which paints highlights
// synchronously. The other document libraries load on first use, or once the page has settled.
import { ipc } from './bridge/install.js';
import { listenForDrops, openStartupFile } from './bridge/file-intake.js';
import { loadDocumentLibraries } from './bridge/library-loader.js';
import { engineWasmBytes } from './bridge/engine-wasm.js';
import * as mupdf from 'mupdf';
import Mark from 'mark.js/dist/mark.es6.js';

// Long enough for the first screen's own work after the page's load to come first.
const LIBRARIES_WARM_UP_MS = 500;

// The engine's bytes let a worker read a PDF with an engine of its own.
Object.assign(window, { mupdf, Mark, mupdfEngineBytes: engineWasmBytes() });
document.documentElement.dataset.mupdf = 'ready';

function warmUpLibraries() {
  setTimeout(() => loadDocumentLibraries().catch((failure) => console.error('the document libraries did not load:', failure)), LIBRARIES_WARM_UP_MS);
}
if (document.readyState === 'complete') warmUpLibraries();
else window.addEventListener('load', warmUpLibraries, { once: true });

if (ipc) {
  const native = window.OrvelNative;
  await native.preloadSettings;
  listenForDrops(native);
  openStartupFile(native);
}
