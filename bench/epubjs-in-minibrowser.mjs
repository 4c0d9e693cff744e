// epub.js in MiniBrowser, the same WebKitGTK engine the reader runs in, doing the reader's work (see
// bench/epubjs-probe.js). Answers its figures and the peak memory of MiniBrowser's processes.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, minibrowserInstalled, probeBook } from './minibrowser-probe.mjs';

const MODULES = join(ROOT, 'node_modules');

export function epubjsInstalled() {
  return minibrowserInstalled() && existsSync(join(MODULES, 'epubjs/dist/epub.min.js')) && existsSync(join(MODULES, 'jszip/dist/jszip.min.js'));
}

export function epubjsOpen(bookPath, { beatMs, settleMs = 0 }) {
  return probeBook(bookPath, { probe: 'epubjs-probe.js', library: { prefix: '/node_modules/', folder: MODULES }, args: [beatMs], settleMs });
}

// Page turns within the first section of the book: `drive(browser)` presses the keys (see
// bench/epubjs-turns-probe.js).
export function epubjsTurns(bookPath, { settleMs = 0, drive }) {
  return probeBook(bookPath, { probe: 'epubjs-turns-probe.js', library: { prefix: '/node_modules/', folder: MODULES }, settleMs, drive });
}
