// A book's extracted text as a plain typeset PDF for the system's PDF viewer: A4 in points, Times,
// margins of 56 pt.

import { createPdfPen, ensureJsPDF, facesFor } from './pdf-kit.js';

const MARGIN = 56;

// Paragraphs are separated by blank lines; a single line feed inside one is a space.
export function printParagraphs(text) {
  return String(text).replace(/\r/g, '').split(/\n{2,}/).map((paragraph) => paragraph.replace(/\n/g, ' ').trim());
}

export async function _buildTextPdfBytes(title, text) {
  const JsPDF = await ensureJsPDF();
  const paragraphs = printParagraphs(text);
  const doc = new JsPDF({ unit: 'pt', format: 'a4', compress: true });
  const pen = createPdfPen(doc, await facesFor([title, ...paragraphs]));
  const pageHeight = doc.internal.pageSize.getHeight();
  const width = doc.internal.pageSize.getWidth() - 2 * MARGIN;
  let y = MARGIN;

  pen.font('times', 'bold', 16);
  for (const line of pen.split(title, width)) {
    pen.text(line, MARGIN, y);
    y += 20;
  }
  y += 8;

  pen.font('times', 'normal', 12);
  for (const paragraph of paragraphs) {
    for (const line of pen.split(paragraph, width)) {
      if (y > pageHeight - MARGIN) {
        doc.addPage();
        y = MARGIN;
      }
      pen.text(line, MARGIN, y);
      y += 16;
    }
    y += 8;
  }
  return new Uint8Array(doc.output('arraybuffer'));
}

Object.assign(window, { _buildTextPdfBytes });
