// Where the web process's memory goes when a PDF book is opened: the reader's web process idle (the
// engine ready and warmed up), its peak while a book loads up to its analysis, and what it still holds
// a few seconds after; beside, in the same run, MuPDF alone in MiniBrowser (the same WebKitGTK engine
// and the same MuPDF build doing the least of the reader's work, bench/mupdf-probe.js), the floor
// below which the reader cannot go. The difference is the reader's own.
// Books: the generated 1,000-page one and the real manuals of bench/debian-books.mjs. Prints figures
// and ratios; asserts nothing.
//   node bench/web-memory.mjs [runs]        (default: 2; medians)

import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { pdfBenchBooks } from './pdf-bench-books.mjs';
import { MINIBROWSER, startProbeServer } from './minibrowser-probe.mjs';
import { MUPDF_PROBE, mupdfProbeInstalled } from './mupdf-in-minibrowser.mjs';
import { median, peakMemory, resetPeaks } from './process-memory.mjs';

// The zoom MuPDF alone draws page 1 at (the reader's on the bench's window).
const FLOOR_ZOOM = 1.3;
// Both pages get the moment a user leaves before opening a book (the reader warms its engine in it).
const SETTLE_MS = 1500;
// What the open book holds is read once the page has been left alone this long after the load.
const AFTER_MS = 3000;
const SCRIPT_TIMEOUT_MS = 600_000;
const runs = Number(process.argv[2]) || 2;

const MIB = 1048576;
function statusMiB(pid, field) {
  try {
    return Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+)`))[1]) / 1024;
  } catch {
    return 0;
  }
}
const webProcesses = (app) => peakMemory(app.pid()).filter(({ name }) => name.startsWith('WebKitWebProces')).map(({ pid }) => pid);
const largest = (pids, field) => Math.max(0, ...pids.map((pid) => statusMiB(pid, field)));

// Idle; then, from a reset peak, the peak of `load` (a page script) and of what follows it at once
// (the reader's save prompt), and the resident size once that is over.
async function measure(app, load, ...args) {
  await app.session.command('POST', '/timeouts', { script: SCRIPT_TIMEOUT_MS });
  await new Promise((settled) => setTimeout(settled, SETTLE_MS));
  const pids = webProcesses(app);
  const idle = largest(pids, 'VmRSS');
  resetPeaks(pids);
  const answer = await app.asyncScript(load, ...args);
  if (answer?.error) throw new Error(answer.error);
  await new Promise((settled) => setTimeout(settled, AFTER_MS));
  return { idle, peak: largest(pids, 'VmHWM'), after: largest(pids, 'VmRSS'), engineHeap: answer.engineHeap / MIB };
}

// The reader: the book's bytes through the host as a dropped file's, loadFile, until its analysis.
async function measureReader(path) {
  const app = await launch();
  try {
    await app.open();
    await app.waitFor(() => document.documentElement.dataset.mupdf === 'ready', 60_000);
    return await measure(app, (filePath, done) => {
      const until = (check) => new Promise((resolve) => {
        const look = () => (check() ? resolve() : setTimeout(look, 5));
        look();
      });
      (async () => {
        window.loadFile(await window.OrvelFiles.fromPath(filePath));
        await until(() => state.nlp);
        return { engineHeap: globalThis.$libmupdf_wasm_Module?.HEAPU8?.byteLength ?? 0 };
      })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
    }, path);
  } finally {
    await app.close();
  }
}

// MuPDF alone: the same work without a reader around it.
async function measureFloor(path) {
  const server = await startProbeServer(MUPDF_PROBE.probe, MUPDF_PROBE.library, path);
  const browser = await launch({ binary: MINIBROWSER });
  try {
    await browser.open(`${server.origin}/`);
    await browser.waitFor(() => document.documentElement.dataset.ready === 'yes', 60_000);
    return await measure(browser, (url, zoom, done) => {
      window.openBook(url, zoom).then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
    }, `${server.origin}/book.pdf`, FLOOR_ZOOM);
  } finally {
    await browser.close();
    await server.close();
  }
}

const { books, remove } = pdfBenchBooks();
const withFloor = mupdfProbeInstalled();
if (!withFloor) console.log('MuPDF alone left out: MiniBrowser is missing (scripts/setup installs it)');

const figure = (samples, key) => median(samples.map((sample) => sample[key]));
const mibText = (value) => `${value.toFixed(0)} MiB`;
try {
  console.log(`web process resident memory, medians of ${runs} runs (MiB): idle, peak of the load, held after it; MuPDF's heap after it`);
  for (const path of books) {
    const reader = [];
    const floor = [];
    for (let run = 0; run < runs; run++) {
      reader.push(await measureReader(path));
      if (withFloor) floor.push(await measureFloor(path));
    }
    const line = (name, samples) => console.log(`  ${name.padEnd(12)} idle ${mibText(figure(samples, 'idle'))}, peak ${mibText(figure(samples, 'peak'))}, `
      + `after ${mibText(figure(samples, 'after'))}, MuPDF heap ${mibText(figure(samples, 'engineHeap'))}`);
    console.log(`\n${basename(path)}`);
    line('reader', reader);
    if (!withFloor) continue;
    line('MuPDF alone', floor);
    const peakRatio = figure(reader, 'peak') / figure(floor, 'peak');
    console.log(`  the reader's own: ${mibText(figure(reader, 'idle') - figure(floor, 'idle'))} idle, `
      + `${mibText(figure(reader, 'peak') - figure(floor, 'peak'))} at the peak (${peakRatio.toFixed(2)}× MuPDF alone)`);
  }
} finally {
  remove();
}
process.exit(0);
