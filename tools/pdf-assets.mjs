// What the page needs to write PDFs, loaded only when it makes one: the jsPDF library and the
// Unicode TrueType faces for text the standard PDF fonts cannot encode, taken from the system's
// font packages (fonts-dejavu-core, fonts-droid-fallback). jsPDF embeds only the glyphs a document uses.
import { copyFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { PDF_FACES } from '../ui/lib/exchange/pdf-faces.js';

const FACE_FOLDERS = {
  'DejaVuSans.ttf': '/usr/share/fonts/truetype/dejavu',
  'DejaVuSans-Bold.ttf': '/usr/share/fonts/truetype/dejavu',
  'DroidSansFallbackFull.ttf': '/usr/share/fonts/truetype/droid',
};

export async function writePdfAssets(root, outDir) {
  await copyFile(join(root, 'node_modules/jspdf/dist/jspdf.umd.min.js'), join(outDir, 'assets/jspdf.umd.min.js'));
  await mkdir(join(outDir, 'assets/pdf-fonts'), { recursive: true });
  for (const { file } of Object.values(PDF_FACES)) {
    await copyFile(join(FACE_FOLDERS[file], file), join(outDir, 'assets/pdf-fonts', file));
  }
}
