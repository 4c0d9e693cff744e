// The document libraries that the first screen does not need: loaded after the bridge and MuPDF,
// and installed on the page's global object for the loaders, which wait for what they use.
import ePub from 'epubjs';
import mammoth from 'mammoth';
import { marked } from 'marked';
import { jsPDF } from 'jspdf';

Object.assign(window, { ePub, mammoth, marked, jspdf: { jsPDF } });
