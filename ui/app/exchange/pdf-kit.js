// The page's PDF writer: jsPDF and the Unicode faces are loaded the first time a PDF is made, and a
// pen draws every text item in the face that can encode it (Helvetica or Times when they can).

import { PDF_FACES, pdfFaceEntry, pdfFaceFor } from '../../lib/exchange/pdf-faces.js';

const JSPDF_ADDRESS = '/assets/jspdf.umd.min.js';
const FACE_FOLDER = '/assets/pdf-fonts/';

let jsPDFLoading = null;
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

// The face's file as base64, fetched once per run.
function loadFace(entry) {
  if (!faceLoading.has(entry)) {
    const loading = fetch(FACE_FOLDER + PDF_FACES[entry].file).then((answer) => {
      if (!answer.ok) throw new Error(`could not load the font ${PDF_FACES[entry].file}`);
      return answer.arrayBuffer();
    }).then(base64Of);
    loading.catch(() => faceLoading.delete(entry));
    faceLoading.set(entry, loading);
  }
  return faceLoading.get(entry);
}

// The faces that the texts need, loaded before the (synchronous) drawing starts.
export async function facesFor(texts) {
  const needed = new Set();
  for (const text of texts) {
    const face = pdfFaceFor(text);
    if (face) for (const style of ['normal', 'bold']) needed.add(pdfFaceEntry(face, style));
  }
  const faces = new Map();
  await Promise.all([...needed].map(async (entry) => faces.set(entry, await loadFace(entry))));
  return faces;
}

// A pen over a jsPDF document: `font` chooses the standard family, style and size; `text`, `split`
// and `width` first switch to the embedded face when the text needs one. Faces come from facesFor;
// a face is added to the document only when it draws something, so an unused face costs nothing.
export function createPdfPen(doc, faces) {
  let family = 'helvetica';
  let style = 'normal';
  const added = new Set();

  function faceForText(text) {
    const face = pdfFaceFor(text);
    if (!face) return doc.setFont(family, style);
    const entry = pdfFaceEntry(face, style);
    const { file, family: faceFamily, style: faceStyle } = PDF_FACES[entry];
    if (!faces.has(entry)) throw new Error(`the font ${file} was not loaded`);
    if (!added.has(entry)) {
      doc.addFileToVFS(file, faces.get(entry));
      doc.addFont(file, faceFamily, faceStyle, undefined, 'Identity-H');
      added.add(entry);
    }
    return doc.setFont(faceFamily, faceStyle);
  }

  return {
    doc,
    font(nextFamily, nextStyle, size) {
      family = nextFamily;
      style = nextStyle;
      doc.setFont(family, style);
      if (size) doc.setFontSize(size);
    },
    text(text, x, y, options) {
      const lines = Array.isArray(text) ? text : [String(text)];
      faceForText(lines.join('\n'));
      doc.text(Array.isArray(text) ? lines : lines[0], x, y, options);
    },
    split(text, width) {
      faceForText(String(text));
      return doc.splitTextToSize(String(text), width);
    },
    width(text) {
      faceForText(String(text));
      return doc.getTextWidth(String(text));
    },
  };
}

Object.assign(window, { ensureJsPDF });
