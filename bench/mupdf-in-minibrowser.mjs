// MuPDF.js alone in MiniBrowser, the same engine and the same build of MuPDF the reader runs, doing
// the least of the reader's work on one thread (see bench/mupdf-probe.js): the floor under what a
// reader on one thread can reach. Answers its figures and MiniBrowser's peak memory.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, minibrowserInstalled, probeBook } from './minibrowser-probe.mjs';

export const MUPDF_PROBE = { probe: 'mupdf-probe.js', library: { prefix: '/mupdf/', folder: join(ROOT, 'node_modules/mupdf/dist') } };

export function mupdfProbeInstalled() {
  return minibrowserInstalled() && existsSync(join(MUPDF_PROBE.library.folder, 'mupdf.js'));
}

export function mupdfAloneOpen(bookPath, { zoom, settleMs = 0 }) {
  return probeBook(bookPath, { ...MUPDF_PROBE, args: [zoom], settleMs });
}
