// The page's PDF writer: jsPDF, the Unicode faces and the table of what each face covers are
// loaded the first time a PDF needs them; the pen (lib/exchange/pdf-text.js) draws every text.

import { PDF_FACES, coverageLookup } from '../../lib/exchange/pdf-faces.js';
import { createPdfPen } from '../../lib/exchange/pdf-text.js';

const JSPDF_ADDRESS = '/assets/jspdf.umd.min.js';
const FACE_FOLDER = '/assets/pdf-fonts/';
const COVERAGE_ADDRESS = `${FACE_FOLDER}coverage.json`;

let jsPDFLoading = null;
const coverageLoading = new Map();
const faceLoading = new Map();

function loadScript(address) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = address;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`could not load ${address}`));
    document.head.append(script);
  });
}

// Answers the jsPDF document class.
export function ensureJsPDF() {
  if (window.jspdf?.jsPDF) return Promise.resolve(window.jspdf.jsPDF);
  jsPDFLoading ??= loadScript(JSPDF_ADDRESS).then(() => {
    if (!window.jspdf?.jsPDF) throw new Error('the PDF library did not load');
    return window.jspdf.jsPDF;
  });
  jsPDFLoading.catch(() => {
    jsPDFLoading = null;
  });
  return jsPDFLoading;
}

function base64Of(buffer) {
  const bytes = new Uint8Array(buffer);
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(binary);
}

// Fetched once per run; a failed fetch is tried again next time.
function fetchOnce(cache, key, address, read) {
  if (!cache.has(key)) {
    const loading = fetch(address).then((answer) => {
      if (!answer.ok) throw new Error(`could not load ${address}`);
      return read(answer);
    });
    loading.catch(() => cache.delete(key));
    cache.set(key, loading);
  }
  return cache.get(key);
}

const loadFace = (entry) => fetchOnce(faceLoading, entry, FACE_FOLDER + PDF_FACES[entry].file, async (answer) => base64Of(await answer.arrayBuffer()));

const loadCoverage = () => fetchOnce(coverageLoading, 'all', COVERAGE_ADDRESS, async (answer) => coverageLookup(await answer.json()));

// A new jsPDF document and the pen that writes its texts.
export async function newPdf(options) {
  const [JsPDF, covers] = await Promise.all([ensureJsPDF(), loadCoverage()]);
  const doc = new JsPDF(options);
  return createPdfPen(doc, { covers, loadFace, Bidi: JsPDF.__bidiEngine__ });
}

Object.assign(window, { ensureJsPDF });
