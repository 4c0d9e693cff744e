// The page the PDF engine is warmed up on soon after start: text set in embedded faces of the three
// kinds books carry (Type 1, TrueType, OpenType/CFF) and a few rules, so that the first book a user
// opens meets an engine whose font loading, glyph drawing and text reading are already compiled.
// Made at build time by MuPDF from the system's font packages (fonts-urw-base35, fonts-dejavu-core).
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import * as mupdf from 'mupdf';

const FACES = {
  T1: '/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1',
  TT: '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
  OT: '/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf',
};
const WORDS = 'the quick brown fox jumps over the lazy dog while the reader turns its pages'.split(' ');
const LINES_PER_FACE = 14;
const LINE_STEP = 18;

function contents() {
  const faces = Object.keys(FACES);
  const lines = [];
  for (let line = 0; line < faces.length * LINES_PER_FACE; line++) {
    const text = WORDS.map((_, i) => WORDS[(line + i) % WORDS.length]).join(' ');
    lines.push(`BT /${faces[line % faces.length]} 11 Tf 48 ${790 - line * LINE_STEP} Td (${text}) Tj ET`);
  }
  lines.push('0.5 w 48 60 m 547 60 l S 48 40 499 10 re f');
  return lines.join('\n');
}

export async function writeWarmUpPdf(outDir) {
  const doc = new mupdf.PDFDocument();
  try {
    const fonts = {};
    for (const [name, path] of Object.entries(FACES)) {
      fonts[name] = doc.addSimpleFont(new mupdf.Font(name, await readFile(path)));
    }
    doc.insertPage(-1, doc.addPage([0, 0, 595, 842], 0, doc.addObject({ Font: fonts }), contents()));
    doc.subsetFonts();
    const buffer = doc.saveToBuffer('compress,garbage');
    try {
      await writeFile(join(outDir, 'assets/warm-up.pdf'), buffer.asUint8Array());
    } finally {
      buffer.destroy();
    }
  } finally {
    doc.destroy();
  }
}
