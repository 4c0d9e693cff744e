// Opening a PDF book in the real program against pdf.js in the same engine (MiniBrowser) and MuPDF's
// own mutool, on the same books in one run: `loadFile` to page 1 on screen with its text layer, to
// the text of every page read, the longest the page's thread was kept busy meanwhile, page turns
// 100 → 110 and the web process's peak memory. Beside them, MuPDF.js alone in the same engine doing
// the least of that work on one thread: the floor of a reader that reads a book on one thread (the
// reader reads it in its worker, off the page's thread). Books: the generated
// 1,000-page one and real manuals from a Debian package (fetched when the bench runs). Prints
// figures and ratios (the reader's figure over the other's: below 1 is faster or smaller);
// asserts nothing.
//   node bench/pdf-open.mjs [generated page counts ...]        (default: 1000)

import { execFileSync, spawnSync } from 'node:child_process';
import { basename } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { pdfBenchBooks } from './pdf-bench-books.mjs';
import { SETTLE_MS, readyForTiming } from './page-timing-script.mjs';
import { mupdfAloneOpen, mupdfProbeInstalled } from './mupdf-in-minibrowser.mjs';
import { pdfjsInstalled, pdfjsOpen } from './pdfjs-in-minibrowser.mjs';
import { median, mib, peakMemory } from './process-memory.mjs';

const TURN_FROM = 100;
const TURNS = 10;

const pageCounts = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (pageCounts.length === 0) pageCounts.push(1000);

// The reader: loadFile on the book file read through the host, as a dropped one is, until
// page 1 is painted with its text layer and until the text of every page is read; then page turns.
function readerOpen(app, path) {
  return app.asyncScript((filePath, turnFrom, turns, done) => {
    const { nextPaint, longestPause, until } = window.pageTiming;
    const drawn = (page) => document.querySelector(`.pdf-page-wrap[data-page="${page}"] .pdf-text-layer span`);
    (async () => {
      const file = await window.OrvelFiles.fromPath(filePath);
      const started = performance.now();
      const { result, longestPauseMs } = await longestPause(async () => {
        window.loadFile(file);
        await until(() => drawn(1));
        await nextPaint();
        const firstPageMs = performance.now() - started;
        await until(() => state.fullText !== '');
        return { firstPageMs, allTextMs: performance.now() - started };
      });
      window.dismissSavePrompt?.();

      const turnTimes = [];
      window.goToPage(turnFrom);
      await until(() => drawn(turnFrom));
      for (let page = turnFrom + 1; page <= Math.min(turnFrom + turns, state.totalPages); page++) {
        const turnStarted = performance.now();
        window.nextPage();
        await until(() => drawn(page));
        await nextPaint();
        turnTimes.push(performance.now() - turnStarted);
      }
      return { ...result, longestPauseMs, turnTimes, zoom: state.zoom, characters: state.fullText.length };
    })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
  }, path, TURN_FROM, TURNS);
}

async function measureReader(path) {
  const app = await launch();
  try {
    await readyForTiming(app);
    const figures = await readerOpen(app, path);
    if (figures.error) throw new Error(`the reader failed: ${figures.error}`);
    return { ...figures, memory: peakMemory(app.pid()) };
  } finally {
    await app.close();
  }
}

// MuPDF's own renderer, single-threaded: page 1 at the reader's zoom, and the text of every page.
function mutoolTimes(path, zoom) {
  if (spawnSync('mutool', ['-v']).error) return null;
  const time = (args) => {
    const started = performance.now();
    execFileSync('mutool', args, { stdio: 'ignore' });
    return performance.now() - started;
  };
  return {
    firstPageMs: time(['draw', '-q', '-r', String(Math.round(72 * zoom)), '-o', '/dev/null', '-F', 'png', path, '1']),
    allTextMs: time(['draw', '-q', '-F', 'txt', '-o', '/dev/null', path]),
  };
}

const webProcessPeak = (memory) => Math.max(0, ...memory.filter(({ name }) => name.startsWith('WebKitWebProces')).map(({ peakBytes }) => peakBytes));
const ratio = (ours, theirs) => (ours > 0 && theirs > 0 ? `${(ours / theirs).toFixed(2)}×` : '—');
const ms = (value) => `${value.toFixed(0)} ms`;

const { books, remove } = pdfBenchBooks(pageCounts);
const withPdfjs = pdfjsInstalled();
if (!withPdfjs) console.log('pdf.js left out: MiniBrowser or pdfjs-dist is missing (scripts/setup installs both)');
const withFloor = mupdfProbeInstalled();

const rows = [];
try {
  for (const path of books) {
    const reader = await measureReader(path);
    const pdfjs = withPdfjs ? await pdfjsOpen(path, { zoom: reader.zoom, turnFrom: TURN_FROM, turns: TURNS, settleMs: SETTLE_MS }) : null;
    const floor = withFloor ? await mupdfAloneOpen(path, { zoom: reader.zoom, settleMs: SETTLE_MS }) : null;
    const mutool = mutoolTimes(path, reader.zoom);
    const row = { book: basename(path), reader, pdfjs, floor, mutool };
    rows.push(row);

    console.log(`\n${row.book}: ${reader.characters.toLocaleString()} characters of text, zoom ${Math.round(reader.zoom * 100)}%`);
    const line = (name, figures) => console.log(`  ${name.padEnd(14)} page 1 ${ms(figures.firstPageMs)}, all text ${ms(figures.allTextMs)}`
      + (figures.longestPauseMs !== undefined ? `, longest main-thread pause ${ms(figures.longestPauseMs)}` : '')
      + (figures.turnTimes ? `, page turn median ${ms(median(figures.turnTimes))}` : '')
      + (figures.memory ? `, web process peak ${mib(webProcessPeak(figures.memory))}` : ''));
    line('reader', reader);
    if (pdfjs) line('pdf.js', pdfjs);
    if (floor) line('MuPDF.js alone', floor);
    if (mutool) line('mutool', mutool);
  }

  console.log('\nratios, the reader over the other (targets: page 1 ≤ 0.7× pdf.js on the 1,221-page book and ≤ 0.5× on the others;'
    + ' text ≤ 0.5× pdf.js and ≤ 1.3× mutool; memory ≤ 0.7× pdf.js; turns ≤ 0.6× pdf.js)');
  console.log('book | page 1 ÷ pdf.js | text ÷ pdf.js | text ÷ mutool | web process peak ÷ pdf.js | page turn ÷ pdf.js');
  for (const { book, reader, pdfjs, mutool } of rows) {
    console.log([
      book,
      pdfjs ? ratio(reader.firstPageMs, pdfjs.firstPageMs) : '—',
      pdfjs ? ratio(reader.allTextMs, pdfjs.allTextMs) : '—',
      mutool ? ratio(reader.allTextMs, mutool.allTextMs) : '—',
      pdfjs ? ratio(webProcessPeak(reader.memory), webProcessPeak(pdfjs.memory)) : '—',
      pdfjs ? ratio(median(reader.turnTimes), median(pdfjs.turnTimes)) : '—',
    ].join(' | '));
  }

  console.log('\nthe floor of one thread: MuPDF.js alone in the same engine (page 1 drawn and its words read, then every page\'s text in one go)');
  console.log('book | floor text ÷ mutool | floor peak ÷ pdf.js | reader text ÷ floor | reader peak ÷ floor');
  for (const { book, reader, pdfjs, floor, mutool } of rows) {
    if (!floor) continue;
    console.log([
      book,
      mutool ? ratio(floor.allTextMs, mutool.allTextMs) : '—',
      pdfjs ? ratio(webProcessPeak(floor.memory), webProcessPeak(pdfjs.memory)) : '—',
      ratio(reader.allTextMs, floor.allTextMs),
      ratio(webProcessPeak(reader.memory), webProcessPeak(floor.memory)),
    ].join(' | '));
  }
} finally {
  remove();
}
process.exit(0);
