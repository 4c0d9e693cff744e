// The module bundle's entry. The bridge is installed first (its module has no dependency on MuPDF);
// the document libraries follow, MuPDF's WebAssembly module initialising before this body runs.
import { ipc } from './bridge/install.js';
import { listenForDrops, openStartupFile } from './bridge/file-intake.js';
import * as mupdf from 'mupdf';
import ePub from 'epubjs';
import JSZip from 'jszip';
import mammoth from 'mammoth';
import { marked } from 'marked';
import { jsPDF } from 'jspdf';
import Mark from 'mark.js/dist/mark.es6.js';

Object.assign(window, { mupdf, ePub, JSZip, mammoth, marked, jspdf: { jsPDF }, Mark });
document.documentElement.dataset.mupdf = 'ready';

if (ipc) {
  const native = window.OrvelNative;
  await native.preloadSettings;
  listenForDrops(native);
  openStartupFile(native);
}
