// A 50 MB comic (50 stored pages of noise) opened in the real program, `runs` times each way: from
// its path through the host (as a dropped, picked or named file, whose bytes the host reads first)
// and as a file the page holds but has not read (as one chosen in the page's own file input): from
// loadFile, page 1 shown, the load's end (the content hash known, the book's bytes kept for the
// library), and the longest gap of a 10 ms timer chain meanwhile (bound: 50 ms), beside the same
// chain's longest gap in the idle page over as long (the floor); and the host's own read of the file
// before loadFile, with its longest gap. Medians; prints figures, asserts nothing.
//   node bench/comic-load.mjs [pages] [runs]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { makeNoiseComic } from '../tests/fixtures/other-formats.mjs';
import { readyForTiming } from './page-timing-script.mjs';
import { median } from './process-memory.mjs';

const pages = Number(process.argv[2] ?? 50);
const runs = Number(process.argv[3] ?? 3);
// 580 × 580 RGB of noise: pages of about 1 MB.
const PAGE_SIDE = 580;
const BEAT_MS = 10;
const LOAD_MS = 120_000;

function openComic(app, path, held) {
  return app.asyncScript((filePath, readByHost, beat, timeoutMs, done) => {
    const { longestPause, until } = window.pageTiming;
    // How long from `started` until `check()` holds.
    const msUntil = async (check, started) => {
      await until(check, { everyMs: 2, timeoutMs: timeoutMs - (performance.now() - started), stage: 'the comic' });
      return performance.now() - started;
    };
    (async () => {
      // A file the page holds unread: its bytes copied into a new one, as the engine makes a file
      // chosen in the page. A file through the host has its bytes read by the host first, timed apart.
      let hostRead = null;
      let file;
      if (readByHost) {
        const reading = performance.now();
        const read = await longestPause(() => window.OrvelFiles.fromPath(filePath), beat);
        file = read.result;
        hostRead = { ms: performance.now() - reading, gapMs: read.longestPauseMs };
      } else {
        file = new File([await (await window.OrvelFiles.fromPath(filePath)).arrayBuffer()], 'unread.cbz');
      }
      // What the setting up left to collect is not charged to the load.
      await new Promise((rested) => setTimeout(rested, 1500));
      const started = performance.now();
      const timed = await longestPause(async () => {
        window.loadFile(file);
        const shownMs = await msUntil(() => state.fileName === file.name && document.querySelector('#txt-viewer img')?.complete, started);
        const endMs = await msUntil(() => state.fileName === file.name && state._contentHash && state.currentAB?.byteLength === file.size, started);
        return { shownMs, endMs, hash: state._contentHash };
      }, beat);
      window.dismissSavePrompt?.();
      const idle = await longestPause(() => new Promise((rested) => setTimeout(rested, timed.result.endMs)), beat);
      return { ...timed.result, gapMs: timed.longestPauseMs, floorMs: idle.longestPauseMs, hostRead };
    })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
  }, path, held, BEAT_MS, LOAD_MS);
}

const app = await launch();
try {
  await readyForTiming(app);
  const path = join(app.home, 'comic.cbz');
  const bytes = await makeNoiseComic(pages, PAGE_SIDE);
  writeFileSync(path, bytes);
  console.log(`CBZ of ${pages} pages, ${(bytes.length / 1e6).toFixed(1)} MB; medians of ${runs} runs; the longest gap of a ${BEAT_MS} ms timer chain (bound 50 ms)`);
  const hashes = new Set();
  for (const [way, held] of [['through the host', true], ['held unread by the page', false]]) {
    const figures = [];
    for (let run = 0; run < runs; run += 1) {
      const result = await openComic(app, path, held);
      if (result.error) throw new Error(result.error);
      figures.push(result);
      hashes.add(result.hash);
    }
    const of = (key) => median(figures.map((result) => result[key]));
    const worst = Math.max(...figures.map((result) => result.gapMs));
    console.log(`  ${way}: from loadFile, page 1 ${of('shownMs').toFixed(0)} ms, load ended ${of('endMs').toFixed(0)} ms;`
      + ` longest gap ${of('gapMs').toFixed(0)} ms (worst ${worst.toFixed(0)} ms), idle page's own ${of('floorMs').toFixed(0)} ms`);
    if (held) {
      const reads = figures.map((result) => result.hostRead);
      console.log(`    the host's read of the file before loadFile: ${median(reads.map((read) => read.ms)).toFixed(0)} ms,`
        + ` longest gap ${median(reads.map((read) => read.gapMs)).toFixed(0)} ms (worst ${Math.max(...reads.map((read) => read.gapMs)).toFixed(0)} ms)`);
    }
  }
  console.log(`  content hashes: ${[...hashes].join(', ')}${hashes.size === 1 ? ' (one, both ways)' : ' (they differ!)'}`);
} finally {
  await app.close();
}
process.exit(0);
