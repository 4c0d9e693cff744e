// Opening a PDF book in the real program, on generated text-heavy books: the time from loadFile to
// the first page drawn (with the text of every page extracted on the way, which the reader needs for
// its analysis and search) and the peak memory of every process; beside it the same first page drawn
// by MuPDF's own command-line renderer (the native floor). Prints figures and ratios; asserts nothing.
//   node bench/pdf-open.mjs [page counts ...]        (default: 10 95 300 1000)

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { jsPDF } from 'jspdf';
import { launch } from '../tests/e2e/lib/harness.js';
import { STORY_PARAGRAPHS } from '../tests/fixtures/story.mjs';
import { mib, peakMemory } from './process-memory.mjs';

const pageCounts = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (pageCounts.length === 0) pageCounts.push(10, 95, 300, 1000);

// A5 pages filled with prose from margin to margin, so that every page has ~400 words to extract.
function textHeavyPdf(pages) {
  const doc = new jsPDF({ unit: 'pt', format: 'a5', compress: true });
  const margin = 40;
  const lines = doc.setFont('times', 'normal').setFontSize(10.5).splitTextToSize(STORY_PARAGRAPHS.join(' '), 419.53 - 2 * margin);
  const perPage = Math.floor((595.28 - 2 * margin) / 13);
  let next = 0;
  for (let page = 1; page <= pages; page++) {
    if (page > 1) doc.addPage();
    doc.text(`Page ${page} of ${pages}`, margin, margin);
    const slice = [];
    for (let i = 0; i < perPage - 2; i++) slice.push(lines[(next++) % lines.length]);
    doc.text(slice, margin, margin + 26, { lineHeightFactor: 13 / 10.5 });
  }
  return new Uint8Array(doc.output('arraybuffer'));
}

// The reader: loadFile on the bytes (read through the host, as a dropped file is), until page 1 is
// on screen with its text layer; the loading overlay's messages tell the phases apart.
function readerOpen(app, path) {
  return app.script(async (filePath) => {
    const bytes = await window.OrvelNative.readFile(filePath);
    const file = new File([bytes], filePath.split('/').pop());
    const phases = {};
    const message = document.getElementById('loading-msg');
    const watcher = new MutationObserver(() => { phases[message.textContent] ??= performance.now(); });
    watcher.observe(message, { childList: true, characterData: true, subtree: true });
    const started = performance.now();
    window.loadFile(file);
    await new Promise((resolve) => {
      const check = () => (document.querySelector('.pdf-page-wrap[data-page="1"] .pdf-text-layer span') ? resolve() : setTimeout(check, 5));
      check();
    });
    const drawn = performance.now();
    watcher.disconnect();
    window.dismissSavePrompt?.();
    return {
      firstPageMs: drawn - started,
      extractMs: (phases['Building contents\u2026'] ?? drawn) - (phases['Extracting text\u2026'] ?? started),
      zoom: window.state.zoom,
      words: window.state.fullText.split(/\s+/).length,
    };
  }, path);
}

// MuPDF's own renderer: page 1 at the reader's zoom, and the text of every page; whole processes.
function mutoolTimes(path, zoom) {
  const probe = spawnSync('mutool', ['-v'], { encoding: 'utf8' });
  if (probe.error) return null;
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

const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(1)}×` : '—');
const ms = (value) => `${value.toFixed(0)} ms`;

const folder = mkdtempSync(join(tmpdir(), 'orvel-bench-pdf-'));
const rows = [];
try {
  for (const pages of pageCounts) {
    const path = join(folder, `text-${pages}.pdf`);
    writeFileSync(path, textHeavyPdf(pages));

    const app = await launch();
    await app.open();
    await app.waitFor(() => document.documentElement.dataset.mupdf === 'ready', 60_000);
    const reader = await readerOpen(app, path);
    const readerPeak = peakMemory(app.pid());
    await app.close();

    const mutool = mutoolTimes(path, reader.zoom);
    rows.push({ pages, reader, mutool });

    console.log(`\n${pages} pages (${reader.words.toLocaleString()} words), zoom ${Math.round(reader.zoom * 100)}%`);
    console.log(`  reader   loadFile → page 1 drawn: ${ms(reader.firstPageMs)} (of which text of every page: ${ms(reader.extractMs)})`);
    if (mutool) console.log(`  mutool   page 1 (whole process): ${ms(mutool.firstPageMs)}; text of every page: ${ms(mutool.allTextMs)}`);
    else console.log('  mutool   not installed (Debian package mupdf-tools; scripts/setup installs it)');
    console.log(`  peak memory: ${readerPeak.map(({ name, peakBytes }) => `${name} ${mib(peakBytes)}`).join(', ')}`);
  }

  console.log('\npages | reader first page | ÷ mutool first page | reader text | ÷ mutool text');
  for (const { pages, reader, mutool } of rows) {
    console.log([
      pages,
      ms(reader.firstPageMs),
      mutool ? ratio(reader.firstPageMs, mutool.firstPageMs) : '—',
      ms(reader.extractMs),
      mutool ? ratio(reader.extractMs, mutool.allTextMs) : '—',
    ].join(' | '));
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
process.exit(0);
