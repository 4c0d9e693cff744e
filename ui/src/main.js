// The module bundle's entry. MuPDF's WebAssembly is asked for first, then the bridge is installed
// (its module has no dependency on MuPDF); MuPDF initialises before this body runs, with the
// libraries the first book's page needs. The other document libraries come after, in a chunk of
// their own that is asked for at once and parsed while the engine compiles.
import './engine-start.js';
import { ipc } from './bridge/install.js';
import { listenForDrops, openStartupFile } from './bridge/file-intake.js';
import './document-libraries-start.js';
import * as mupdf from 'mupdf';
import JSZip from 'jszip';
import Mark from 'mark.js/dist/mark.es6.js';

Object.assign(window, { mupdf, JSZip, Mark });
document.documentElement.dataset.mupdf = 'ready';

if (ipc) {
  const native = window.OrvelNative;
  await native.preloadSettings;
  listenForDrops(native);
  openStartupFile(native);
}
