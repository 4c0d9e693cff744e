// The module bundle's entry. MuPDF's WebAssembly is asked for first, then the bridge is installed
// (its module has no dependency on MuPDF); MuPDF initialises before this body runs, with the
// libraries the first book's page needs. The other document libraries come after the engine, in a
// chunk of their own: fetched meanwhile, they slowed the engine's own bytes down.
import './engine-start.js';
import { ipc } from './bridge/install.js';
import { listenForDrops, openStartupFile } from './bridge/file-intake.js';
import * as mupdf from 'mupdf';
import JSZip from 'jszip';
import Mark from 'mark.js/dist/mark.es6.js';

Object.assign(window, { mupdf, JSZip, Mark });
document.documentElement.dataset.mupdf = 'ready';
import('./document-libraries.js').catch((failure) => console.error('the document libraries did not load:', failure));

if (ipc) {
  const native = window.OrvelNative;
  await native.preloadSettings;
  listenForDrops(native);
  openStartupFile(native);
}
