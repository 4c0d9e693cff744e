// The page's PDF writer: jsPDF, the Unicode faces and the table of what each face covers are
// loaded the first time a PDF needs them; the pen (lib/exchange/pdf-text.js) draws every text.

import { PDF_FACES, coverageLookup } from '../../lib/exchange/pdf-faces.js';
import { createPdfPen } from '../../lib/exchange/pdf-text.js';
import { binaryString } from '../../lib/exchange/font-subset.js';

const JSPDF_ADDRESS = '/assets/jspdf.umd.min.js';
const FACE_FOLDER = '/assets/pdf-fonts/';
const COVERAGE_ADDRESS = `${FACE_FOLDER}coverage.json`;

let jsPDFLoading = null;
let coverageLoading = null;
// The faces jsPDF has parsed, kept for the later documents of the run.
const parsedFaces = new Map();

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

async function fetched(address, read) {
  const answer = await fetch(address);
  if (!answer.ok) throw new Error(`could not load ${address}`);
  return read(answer);
}

// Each face is fetched the first time a document needs it; later documents use its parse.
const loadFace = (entry) => fetched(FACE_FOLDER + PDF_FACES[entry].file, async (answer) => binaryString(new Uint8Array(await answer.arrayBuffer())));

// Fetched once per run; a failed fetch is tried again next time.
function loadCoverage() {
  coverageLoading ??= fetched(COVERAGE_ADDRESS, async (answer) => coverageLookup(await answer.json()));
  coverageLoading.catch(() => {
    coverageLoading = null;
  });
  return coverageLoading;
}

// A new jsPDF document and the pen that writes its texts.
export async function newPdf(options) {
  const [JsPDF, covers] = await Promise.all([ensureJsPDF(), loadCoverage()]);
  const doc = new JsPDF(options);
  return createPdfPen(doc, { covers, loadFace, Bidi: JsPDF.__bidiEngine__, parsedFaces });
}

Object.assign(window, { ensureJsPDF });
