// How long a PDF load keeps the page's own thread from answering: over a folder of generated PDFs of
// varied shapes (one short page, pages of many words, a three-level outline, a long book of full
// pages), the longest gap of a 10 ms timer chain from `loadFile` until page 1 is on screen and the
// text of every page is read. Beside it, the longest gap of the same chain in the idle page over
// the same time (the floor: what the machine itself costs the chain); the bound is 50 ms. Prints
// figures; asserts nothing.
//   node bench/pdf-load-gaps.mjs

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { makeManyPagePdf, makeOutlinePdf, makeTextHeavyPdf, makeWordPagesPdf } from '../tests/fixtures/pdf.mjs';
import { readyForTiming } from './page-timing-script.mjs';

const BEAT_MS = 10;
const BOUND_MS = 50;

const SHAPES = {
  'one-page.pdf': () => makeManyPagePdf(1),
  'word-pages.pdf': () => makeWordPagesPdf(),
  'outline.pdf': makeOutlinePdf,
  'text-heavy-50.pdf': () => makeTextHeavyPdf(50),
  'text-heavy-400.pdf': () => makeTextHeavyPdf(400),
  'many-pages-1000.pdf': () => makeManyPagePdf(1000),
};

function measure(app, path) {
  return app.asyncScript((filePath, beatMs, done) => {
    const { nextPaint, longestPause, until } = window.pageTiming;
    (async () => {
      const file = await window.OrvelFiles.fromPath(filePath);
      const started = performance.now();
      const { longestPauseMs } = await longestPause(async () => {
        window.loadFile(file);
        await until(() => document.querySelector('.pdf-page-wrap[data-page="1"] .pdf-text-layer'));
        await nextPaint();
        await until(() => state.fullText !== '');
      }, beatMs);
      const loadMs = performance.now() - started;
      window.dismissSavePrompt?.();
      // The idle page over as long as the load took.
      const idle = await longestPause(() => new Promise((resolve) => setTimeout(resolve, loadMs)), beatMs);
      return { longestPauseMs, idlePauseMs: idle.longestPauseMs, loadMs };
    })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
  }, path, BEAT_MS);
}

const folder = mkdtempSync(join(tmpdir(), 'orvel-bench-pdf-gaps-'));
const app = await launch();
try {
  await readyForTiming(app);
  let worst = 0;
  console.log(`longest gap of a ${BEAT_MS} ms timer chain during a PDF load (bound ${BOUND_MS} ms), beside the idle page's`);
  for (const [name, make] of Object.entries(SHAPES)) {
    const path = join(folder, name);
    writeFileSync(path, make());
    const figures = await measure(app, path);
    if (figures.error) throw new Error(`${name}: ${figures.error}`);
    worst = Math.max(worst, figures.longestPauseMs);
    console.log(`  ${name.padEnd(22)} load ${figures.loadMs.toFixed(0)} ms, longest gap ${figures.longestPauseMs.toFixed(0)} ms, idle page ${figures.idlePauseMs.toFixed(0)} ms`);
  }
  console.log(`over the folder: longest gap ${worst.toFixed(0)} ms (bound ${BOUND_MS} ms)`);
} finally {
  await app.close();
  rmSync(folder, { recursive: true, force: true });
}
process.exit(0);
