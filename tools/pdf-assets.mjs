// What the page needs to write PDFs, loaded only when it makes one: the jsPDF library, the Unicode
// TrueType faces for text the standard PDF fonts cannot encode, taken from the system's font
// packages (fonts-dejavu-core, fonts-freefont-ttf, fonts-droid-fallback, fonts-nanum), and the table
// of the characters each face has, read from its character map. jsPDF embeds only the glyphs a
// document uses.
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { PDF_FACES, coverageLookup } from '../ui/lib/exchange/pdf-faces.js';
import { fontCoverage } from './font-coverage.mjs';

export const facePath = (entry) => join(PDF_FACES[entry].folder, PDF_FACES[entry].file);

// { entry: [[first, last], ...] } for every face.
export async function faceCoverage() {
  const coverage = {};
  for (const entry of Object.keys(PDF_FACES)) coverage[entry] = fontCoverage(await readFile(facePath(entry)));
  return coverage;
}

export async function writePdfAssets(root, outDir) {
  await copyFile(join(root, 'node_modules/jspdf/dist/jspdf.umd.min.js'), join(outDir, 'assets/jspdf.umd.min.js'));
  const folder = join(outDir, 'assets/pdf-fonts');
  await mkdir(folder, { recursive: true });
  for (const entry of Object.keys(PDF_FACES)) await copyFile(facePath(entry), join(folder, PDF_FACES[entry].file));
  await writeFile(join(folder, 'coverage.json'), JSON.stringify(await faceCoverage()));
}

// The faces as the page gets them, read from the font packages: for Node tests and benchmarks.
export async function diskFaces() {
  const covers = coverageLookup(await faceCoverage());
  const loadFace = async (entry) => (await readFile(facePath(entry))).toString('latin1');
  return { covers, loadFace };
}
