// A book's first page in the real program, and how long its load holds the page's thread, in one run:
// - page 1 painted after `loadFile` for a 200 KB MOBI, a 5 MB MOBI (shaped as converters write
//   public-domain books: a heading and paragraph elements, a chapter every 1,000 words), a 5 MB FB2
//   and a 50 MB CBZ of 50 pages, each beside its floor in MiniBrowser (the same engine): a plain page
//   that decodes the bytes and paints the first 3,000 characters, or reads the archive's directory
//   and paints the first image through File.slice (bench/first-page-floor-probe.js); target ≤ 3×;
// - the longest gap of a 10 ms timer chain from `loadFile` until the load is complete (page 1
//   painted, the page count and the contents known, the book's text read) for a book of each format
//   (TXT, MOBI, FB2, DOCX, HTML, Markdown, EPUB, CBZ), beside the idle page's own longest gap over as
//   long; target ≤ 50 ms. The analysis, which starts later on its own delay, is not part of the load:
//   each load's analysis ends before the idle page is measured and the next load starts.
// Page 1 is timed in a fresh reader each time (the floor `runs` times in a fresh page); the gaps of one
// format's loads one after another in one reader. Medians of `runs` loads (3 unless given). Prints
// figures; asserts nothing.
//   node bench/first-pages.mjs [runs]
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { makeChapteredEpub } from '../tests/fixtures/epub.mjs';
import { makeMobi } from '../tests/fixtures/mobi.mjs';
import { makeFictionBook, makeNoiseComic } from '../tests/fixtures/other-formats.mjs';
import { makeParagraphDocx, proseWords } from '../tests/fixtures/text-books.mjs';
import { minibrowserInstalled, probeBook } from './minibrowser-probe.mjs';
import { readyForTiming } from './page-timing-script.mjs';
import { median } from './process-memory.mjs';

const runs = Number(process.argv[2] ?? 3);
const BEAT_MS = 10;
const GAP_BOUND_MS = 50;
const FLOOR_RATIO = 3;
// Under WebDriver's own time-out for a command, so that the page answers first.
const LOAD_TIMEOUT_MS = 45_000;
const MB = 1024 * 1024;
const CHAPTER_PARAGRAPHS = 20;
const PARAGRAPH_WORDS = 50;
// 50 pages of noise (which does not compress) of about 1 MB each.
const COMIC_PAGES = 50;
const COMIC_SIDE = 590;

// Chapters of `paragraph(words, n)` elements under `heading(n)` until `bytes` of markup.
function chapters(bytes, heading, paragraph) {
  const parts = [];
  for (let n = 1, size = 0; size < bytes; n += 1) {
    const body = Array.from({ length: CHAPTER_PARAGRAPHS }, (_, i) => paragraph(proseWords(PARAGRAPH_WORDS, n * CHAPTER_PARAGRAPHS + i))).join('');
    const part = heading(n) + body;
    parts.push(part);
    size += part.length;
  }
  return parts;
}

function converterMobi(markupBytes) {
  const body = chapters(markupBytes, (n) => `<h2>CHAPTER ${n}.<br/>The Road to Place ${n}</h2>`, (words) => `<p>${words}</p>`).join('');
  return makeMobi(`<html><head><title>A Long Road</title></head><body><p>A Long Road</p><mbp:pagebreak/>${body}</body></html>`, { extraFlags: 0x3, exth: [[503, 'A Long Road']] });
}

function fictionBook(bytes) {
  const sections = [];
  for (let n = 1, size = 0; size < bytes; n += 1) {
    const paragraphs = Array.from({ length: CHAPTER_PARAGRAPHS }, (_, i) => proseWords(PARAGRAPH_WORDS, n * CHAPTER_PARAGRAPHS + i));
    sections.push({ title: `Field ${n}`, paragraphs });
    size += paragraphs.reduce((sum, p) => sum + p.length + 7, 0);
  }
  return makeFictionBook({ title: 'A Long Hedge', sections });
}

function plainText(bytes) {
  return chapters(bytes, (n) => `\n\nCHAPTER ${n}\n\n`, (words) => `${words}\n\n`).join('');
}

function htmlBook(bytes) {
  return `<!doctype html><html><head><title>A Long Page</title></head><body>${chapters(bytes, (n) => `<h2>Part ${n}</h2>`, (words) => `<p>${words}</p>`).join('\n')}</body></html>`;
}

const markdownBook = (bytes) => `# A Long Page\n\n${chapters(bytes, (n) => `## Part ${n}\n\n`, (words) => `${words}\n\n`).join('')}`;

// Defines in the page whether the load of `name` is as far as `until` says ('page': page 1 on
// screen; 'done': besides, the page count, the contents and the text known).
function defineLoadReached() {
  window.benchLoadReached = (name, kind, until) => {
    if (state.fileName !== name || document.getElementById('loading').classList.contains('active')) return false;
    const viewer = document.getElementById('txt-viewer');
    const shown = kind === 'comic' ? viewer.querySelector('img')?.complete
      : kind === 'text' ? viewer.querySelector('.txt-pg-nav')
        : state.currentPage >= 1 && state.totalPages >= 1;
    if (!shown || until === 'page') return Boolean(shown);
    return !document.getElementById('page-total')?.textContent.includes('\u2026') && (kind === 'comic' || state.fullText !== '');
  };
  // The analysis (no comic has one) has ended: the next load, and the idle page, start without it.
  window.benchAnalysisEnded = (kind) => kind === 'comic' || state.nlp !== null || state.fullText.trim().length < 50;
}

// loadFile to page 1 painted, in ms; then the load's end awaited, so that the next starts alone.
function timePageOne(app, path, kind) {
  return app.asyncScript((filePath, bookKind, timeoutMs, done) => {
    const reached = window.benchLoadReached;
    const { nextPaint } = window.pageTiming;
    const until = (check, stage) => window.pageTiming.until(check, { timeoutMs, stage });
    (async () => {
      const file = await window.OrvelFiles.fromPath(filePath);
      const started = performance.now();
      window.loadFile(file);
      await until(() => reached(file.name, bookKind, 'page'), 'page 1');
      await nextPaint();
      const pageOneMs = performance.now() - started;
      await until(() => reached(file.name, bookKind, 'done'), 'the load\'s end');
      window.dismissSavePrompt?.();
      await until(() => window.benchAnalysisEnded(bookKind), 'the analysis');
      return { pageOneMs };
    })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
  }, path, kind, LOAD_TIMEOUT_MS);
}

// The longest gap of a 10 ms timer chain from loadFile to the load's end, and the idle page's over as long.
function timeGaps(app, path, kind) {
  return app.asyncScript((filePath, bookKind, beatMs, timeoutMs, done) => {
    const reached = window.benchLoadReached;
    const { nextPaint, longestPause } = window.pageTiming;
    const until = (check, stage) => window.pageTiming.until(check, { timeoutMs, stage });
    (async () => {
      const file = await window.OrvelFiles.fromPath(filePath);
      const started = performance.now();
      const { longestPauseMs } = await longestPause(async () => {
        window.loadFile(file);
        await until(() => reached(file.name, bookKind, 'done'), 'the load\'s end');
        await nextPaint();
      }, beatMs);
      const loadMs = performance.now() - started;
      window.dismissSavePrompt?.();
      await until(() => window.benchAnalysisEnded(bookKind), 'the analysis');
      const idle = await longestPause(() => new Promise((resolve) => setTimeout(resolve, loadMs)), beatMs);
      return { longestPauseMs, idlePauseMs: idle.longestPauseMs, loadMs };
    })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
  }, path, kind, BEAT_MS, LOAD_TIMEOUT_MS);
}

const folder = mkdtempSync(join(tmpdir(), 'orvel-bench-first-pages-'));
const write = (name, bytes) => {
  const path = join(folder, name);
  writeFileSync(path, bytes);
  return path;
};

const books = {
  small: { label: '200 KB MOBI', kind: 'text', path: write('small.mobi', converterMobi(0.8 * MB)) },
  mobi: { label: 'MOBI of 10.8 MB markup', kind: 'text', path: write('large.mobi', converterMobi(10.8 * MB)) },
  fb2: { label: '5 MB FB2', kind: 'text', path: write('large.fb2', fictionBook(5 * MB)) },
  cbz: { label: '50 MB CBZ', kind: 'comic', path: write('large.cbz', await makeNoiseComic(COMIC_PAGES, COMIC_SIDE)) },
};
const formats = {
  TXT: { kind: 'text', path: write('large.txt', plainText(5 * MB)) },
  MOBI: books.mobi,
  FB2: books.fb2,
  DOCX: { kind: 'text', path: write('paragraphs.docx', await makeParagraphDocx(5000, 40)) },
  HTML: { kind: 'page', path: write('long.html', htmlBook(MB / 4)) },
  Markdown: { kind: 'page', path: write('long.md', markdownBook(MB / 4)) },
  EPUB: { kind: 'page', path: write('long.epub', await makeChapteredEpub({ chapters: 150, chapterChars: 8000 })) },
  CBZ: books.cbz,
};
const fileSize = (path) => `${(statSync(path).size / MB).toFixed(2)} MB`;

// A fresh reader, ready for a timed run.
async function freshReader() {
  const app = await launch();
  await readyForTiming(app);
  await app.script(defineLoadReached);
  return app;
}

try {
  // Page 1 in a fresh reader each time, as a book opened after a start, with nothing of another
  // book's to put away first.
  const reader = {};
  for (const [key, { path, kind }] of Object.entries(books)) {
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      const app = await freshReader();
      try {
        const figures = await timePageOne(app, path, kind);
        if (figures.error) throw new Error(`${key}: ${figures.error}`);
        times.push(figures.pageOneMs);
      } finally {
        await app.close();
      }
    }
    reader[key] = median(times);
  }
  const app = await freshReader();
  try {
    console.log(`longest gap of a ${BEAT_MS} ms timer chain during a load (target ≤ ${GAP_BOUND_MS} ms), beside the idle page's over as long; median of ${runs}`);
    for (const [format, { path, kind }] of Object.entries(formats)) {
      const gaps = [];
      const idle = [];
      const loads = [];
      let failed = null;
      for (let run = 0; run < runs && !failed; run += 1) {
        // A load that holds the page past WebDriver's time-out gets no answer at all.
        const figures = await timeGaps(app, path, kind).catch((failure) => ({ error: failure.message }));
        failed = figures.error;
        gaps.push(figures.longestPauseMs);
        idle.push(figures.idlePauseMs);
        loads.push(figures.loadMs);
      }
      if (failed) console.log(`  ${format.padEnd(9)} ${fileSize(path).padStart(9)}: ${failed}`);
      else console.log(`  ${format.padEnd(9)} ${fileSize(path).padStart(9)}: load ${median(loads).toFixed(0)} ms, longest gap ${median(gaps).toFixed(0)} ms (worst ${Math.max(...gaps).toFixed(0)}), idle page ${median(idle).toFixed(0)} ms`);
    }
  } finally {
    await app.close();
  }

  if (!minibrowserInstalled()) console.log('MiniBrowser is not installed: no floor');
  console.log(`page 1 painted after loadFile (target ≤ ${FLOOR_RATIO}× the floor); median of ${runs}`);
  for (const [key, { label, path, kind }] of Object.entries(books)) {
    let floor = null;
    if (minibrowserInstalled()) {
      const { times } = await probeBook(path, { probe: 'first-page-floor-probe.js', library: { prefix: '/none/', folder }, args: [kind, runs] });
      floor = median(times);
    }
    const ratio = floor ? `, ${(reader[key] / floor).toFixed(2)}×` : '';
    console.log(`  ${label.padEnd(22)} (${fileSize(path)}): reader ${reader[key].toFixed(0)} ms, floor ${floor === null ? '—' : `${floor.toFixed(0)} ms`}${ratio}`);
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
process.exit(0);
