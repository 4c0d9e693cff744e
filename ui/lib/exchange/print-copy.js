// A book's extracted text as a plain typeset PDF for the system's PDF viewer, drawn with a PDF pen
// (pdf-text.js) on a document in points: A4, Times, margins of 56 pt.

const MARGIN = 56;

// Paragraphs are separated by blank lines; a single line feed inside one is a space.
export function printParagraphs(text) {
  return String(text).replace(/\r/g, '').split(/\n{2,}/).map((paragraph) => paragraph.replace(/\n/g, ' ').trim());
}

export async function drawPrintCopy(pen, title, text) {
  const { doc } = pen;
  const pageHeight = doc.internal.pageSize.getHeight();
  const width = doc.internal.pageSize.getWidth() - 2 * MARGIN;
  let y = MARGIN;

  pen.font('times', 'bold', 16);
  for (const line of await pen.split(title, width)) {
    await pen.text(line, MARGIN, y);
    y += 20;
  }
  y += 8;

  pen.font('times', 'normal', 12);
  for (const paragraph of printParagraphs(text)) {
    for (const line of await pen.split(paragraph, width)) {
      if (y > pageHeight - MARGIN) {
        doc.addPage();
        y = MARGIN;
      }
      await pen.text(line, MARGIN, y);
      y += 16;
    }
    y += 8;
  }
}
