// pdf.js in MiniBrowser, the same WebKitGTK engine the reader runs in, doing the reader's work (see
// bench/pdfjs-probe.js). Answers its figures and the peak memory of MiniBrowser's processes.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, minibrowserInstalled, probeBook } from './minibrowser-probe.mjs';

const PDFJS = join(ROOT, 'node_modules/pdfjs-dist');

export function pdfjsInstalled() {
  return minibrowserInstalled() && existsSync(join(PDFJS, 'build/pdf.mjs'));
}

export function pdfjsOpen(bookPath, { zoom, turnFrom, turns, settleMs = 0 }) {
  return probeBook(bookPath, { probe: 'pdfjs-probe.js', library: { prefix: '/pdfjs/', folder: PDFJS }, args: [zoom, turnFrom, turns], settleMs });
}
