// A book's extracted text as the PDF that printing hands to the system's PDF viewer.

import { drawPrintCopy } from '../../lib/exchange/print-copy.js';
import { newPdf } from './pdf-kit.js';

export async function _buildTextPdfBytes(title, text) {
  const pen = await newPdf({ unit: 'pt', format: 'a4', compress: true });
  await drawPrintCopy(pen, title, text);
  return new Uint8Array(pen.doc.output('arraybuffer'));
}

Object.assign(window, { _buildTextPdfBytes });
