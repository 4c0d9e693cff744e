// Hostile plain texts in the real program: for each shape (50,000 lines that each read as a chapter
// heading, in every shape the heading scan knows, and 5 MB books on one line), `loadFile` to page 1
// on screen, to the whole load done (every page cut, the chapters found, the contents list drawn and
// the analysis in), and the longest gap of a 10 ms timer chain over all of it, beside the same
// chain's longest gap in the idle page over as long (the floor), against the bound of 50 ms.
// Prints figures; asserts nothing.
//   node bench/hostile-text.mjs [shape name part]

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { HOSTILE_TEXT_SHAPES, hostileTextSize } from '../tests/fixtures/hostile-text.mjs';
import { readyForTiming } from './page-timing-script.mjs';

const BEAT_MS = 10;
const BOUND_MS = 50;
const LOAD_TIMEOUT_MS = 300_000;
const only = process.argv[2] ?? '';

function measure(app, path) {
  return app.asyncScript((filePath, beatMs, timeoutMs, done) => {
    const { nextPaint, longestPause } = window.pageTiming;
    const deadline = performance.now() + timeoutMs;
    const until = (check) => window.pageTiming.until(check, { everyMs: 5, timeoutMs: deadline - performance.now(), stage: 'the load\'s end' });
    (async () => {
      const file = await window.OrvelFiles.fromPath(filePath);
      const started = performance.now();
      let pageOneMs = 0;
      const { longestPauseMs } = await longestPause(async () => {
        window.loadFile(file);
        await until(() => state.fileName === file.name && document.querySelector('#txt-viewer .txt-pg-nav'));
        await nextPaint();
        pageOneMs = performance.now() - started;
        await until(() => !document.getElementById('page-total').textContent.includes('\u2026')
          && state.chapterTexts.length > 0 && state.nlp);
        await nextPaint();
      }, beatMs);
      const loadMs = performance.now() - started;
      window.dismissSavePrompt?.();
      const idle = await longestPause(() => new Promise((resolve) => setTimeout(resolve, Math.min(loadMs, 20_000))), beatMs);
      return {
        pageOneMs, loadMs, longestPauseMs, idlePauseMs: idle.longestPauseMs,
        pages: state.txtPages.length, chapters: state.chapterTexts.length, rows: document.querySelectorAll('#toc-list .toc-item').length,
        longestPage: Math.max(...state.txtPages.map((page) => page.text.length)),
      };
    })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
  }, path, BEAT_MS, LOAD_TIMEOUT_MS);
}

const folder = mkdtempSync(join(tmpdir(), 'orvel-bench-hostile-text-'));
const app = await launch();
try {
  await readyForTiming(app);
  let worst = 0;
  console.log(`hostile texts: page 1, the whole load (analysis included) and the longest gap of a ${BEAT_MS} ms timer chain (bound ${BOUND_MS} ms), beside the idle page's`);
  for (const [name, make] of Object.entries(HOSTILE_TEXT_SHAPES)) {
    if (!name.includes(only)) continue;
    const path = join(folder, `${name.replace(/\W+/g, '-')}.txt`);
    writeFileSync(path, make(hostileTextSize(name)));
    const figures = await measure(app, path);
    if (figures.error) {
      console.log(`  ${name.padEnd(34)} ${figures.error}`);
      continue;
    }
    worst = Math.max(worst, figures.longestPauseMs);
    console.log(`  ${name.padEnd(34)} page 1 ${figures.pageOneMs.toFixed(0)} ms, loaded ${figures.loadMs.toFixed(0)} ms, longest gap ${figures.longestPauseMs.toFixed(0)} ms, idle page ${figures.idlePauseMs.toFixed(0)} ms`
      + ` (${figures.pages} pages, longest ${figures.longestPage} characters; ${figures.chapters} chapters, ${figures.rows} contents rows)`);
  }
  console.log(`over the shapes: longest gap ${worst.toFixed(0)} ms (bound ${BOUND_MS} ms)`);
} finally {
  await app.close();
  rmSync(folder, { recursive: true, force: true });
}
process.exit(0);
