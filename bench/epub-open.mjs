// Opening an EPUB in the real program against epub.js alone in the same engine (MiniBrowser), on the
// same generated books in one run: a long novel's shape (150 chapters of about 8,000 characters) and
// a mathematics textbook's (94 chapters, a MathML formula after every paragraph). Both open the book
// from its bytes in memory: `loadFile` (or epub.js's open) to page 1 on screen, to the text of every
// chapter read, and the longest the page's thread was kept from a 10 ms timer meanwhile. Each book is
// opened `runs` times by each, one after the other in turn (this machine's runs of one thing vary by
// a third on their own); prints the median of each figure, the worst pause beside it, and the
// ratios of the medians (the reader's over epub.js's: below 1 is faster); asserts nothing.
//   node bench/epub-open.mjs [runs, 5 unless given]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { makeChapteredEpub } from '../tests/fixtures/epub.mjs';
import { epubjsInstalled, epubjsOpen } from './epubjs-in-minibrowser.mjs';
import { PAGE_TIMING_SCRIPT } from './page-timing-script.mjs';
import { median } from './process-memory.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const SETTLE_MS = 1500;
const BEAT_MS = 10;
const SCRIPT_TIMEOUT_MS = 300_000;
const BOOKS = [
  { name: 'novel.epub', shape: { chapters: 150, chapterChars: 8000 } },
  { name: 'formulas.epub', shape: { chapters: 94, chapterChars: 12000, mathml: true } },
];

function readerOpen(app, path, beatMs) {
  return app.asyncScript((filePath, beat, done) => {
    const { nextPaint, longestPause, until } = window.pageTiming;
    // epub.js writes a section into a hidden frame of no size, and shows it once it is laid out.
    const shown = () => [...document.querySelectorAll('#epub-container iframe')]
      .some((frame) => getComputedStyle(frame).visibility === 'visible' && frame.offsetWidth > 0 && frame.offsetHeight > 0
        && (frame.contentDocument?.body?.textContent ?? '').trim().length > 0);
    (async () => {
      const file = await window.OrvelFiles.fromPath(filePath);
      const name = file.name;
      const started = performance.now();
      const { result, longestPauseMs, longestPauseAfterMarkMs } = await longestPause(async (markFirstPage) => {
        window.loadFile(file);
        await until(() => state.fileName === name && shown());
        await nextPaint();
        const firstPageMs = performance.now() - started;
        markFirstPage();
        await until(() => state.fileName === name && state.fullText !== '');
        return { firstPageMs, allTextMs: performance.now() - started, characters: state.fullText.length };
      }, beat);
      window.dismissSavePrompt?.();
      return { ...result, longestPauseMs, textPauseMs: longestPauseAfterMarkMs };
    })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
  }, path, beatMs);
}

async function measureReader(path) {
  const app = await launch();
  try {
    await app.open();
    await app.session.command('POST', '/timeouts', { script: SCRIPT_TIMEOUT_MS });
    await app.waitFor(() => window.whenSettingsReady().then(() => typeof window.loadEPUB === 'function'), 60_000);
    await new Promise((settled) => setTimeout(settled, SETTLE_MS));
    await app.script(PAGE_TIMING_SCRIPT);
    const figures = await readerOpen(app, path, BEAT_MS);
    if (figures.error) throw new Error(`the reader failed: ${figures.error}`);
    return figures;
  } finally {
    await app.close();
  }
}

const ms = (value) => `${value.toFixed(0)} ms`;
const ratio = (ours, theirs) => (ours > 0 && theirs > 0 ? `${(ours / theirs).toFixed(2)}×` : '—');

// The median of each figure over the runs, and the worst pause after page 1.
function summary(runs) {
  const of = (key) => median(runs.map((figures) => figures[key]));
  return {
    firstPageMs: of('firstPageMs'),
    allTextMs: of('allTextMs'),
    characters: runs[0].characters,
    longestPauseMs: of('longestPauseMs'),
    textPauseMs: of('textPauseMs'),
    worstTextPauseMs: Math.max(...runs.map((figures) => figures.textPauseMs)),
    firstPages: runs.map((figures) => figures.firstPageMs.toFixed(0)).join(', '),
  };
}

const line = (name, figures) => console.log(`  ${name.padEnd(8)} page 1 ${ms(figures.firstPageMs)} (runs: ${figures.firstPages}), all chapter texts ${ms(figures.allTextMs)}`
  + ` (${figures.characters.toLocaleString('en')} characters), longest pause of a ${BEAT_MS} ms timer ${ms(figures.longestPauseMs)},`
  + ` after page 1 ${ms(figures.textPauseMs)} (worst ${ms(figures.worstTextPauseMs)})`);

const folder = mkdtempSync(join(tmpdir(), 'orvel-epub-bench-'));
const withPeer = epubjsInstalled();
if (!withPeer) console.log('epub.js alone left out: MiniBrowser or the npm packages are missing');
try {
  const rows = [];
  console.log(`medians of ${RUNS} runs each, the reader's and epub.js's in turn`);
  for (const { name, shape } of BOOKS) {
    const path = join(folder, name);
    writeFileSync(path, await makeChapteredEpub(shape));
    const readerRuns = [];
    const peerRuns = [];
    for (let run = 0; run < RUNS; run++) {
      readerRuns.push(await measureReader(path));
      if (withPeer) peerRuns.push(await epubjsOpen(path, { beatMs: BEAT_MS, settleMs: SETTLE_MS }));
    }
    const reader = summary(readerRuns);
    const peer = withPeer ? summary(peerRuns) : null;
    console.log(`\n${name}: ${shape.chapters} chapters`);
    line('reader', reader);
    if (peer) line('epub.js', peer);
    rows.push({ name, reader, peer });
  }
  console.log('\nratios of the medians, the reader over epub.js (targets: page 1 ≤ 0.8×, all chapter texts ≤ 1.3×; longest pause ≤ 50 ms)');
  console.log('book | page 1 ÷ epub.js | all texts ÷ epub.js | reader\'s longest pause after page 1 (median, worst)');
  for (const { name, reader, peer } of rows) {
    console.log([name, peer ? ratio(reader.firstPageMs, peer.firstPageMs) : '—', peer ? ratio(reader.allTextMs, peer.allTextMs) : '—',
      `${ms(reader.textPauseMs)}, ${ms(reader.worstTextPauseMs)}`].join(' | '));
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
process.exit(0);
