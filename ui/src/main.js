// The module bundle's entry: puts the document libraries on the page's global object, where the
// application script finds them. MuPDF's WebAssembly module initialises before this body runs.
import * as mupdf from 'mupdf';
import ePub from 'epubjs';
import JSZip from 'jszip';
import mammoth from 'mammoth';
import { marked } from 'marked';
import { jsPDF } from 'jspdf';
import Mark from 'mark.js/dist/mark.es6.js';

Object.assign(window, { mupdf, ePub, JSZip, mammoth, marked, jspdf: { jsPDF }, Mark });
document.documentElement.dataset.mupdf = 'ready';
