// Exports, prints, reports and the greeting through the real program: the annotation export's
// download, a text book printed through a recording PDF viewer, both reports read back with MuPDF
// (non-Latin titles and highlights intact), the resumption card, the one-time tip and the sample.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import * as mupdf from 'mupdf';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openReader, openTextBook, recordingDesktop, reportFailures, waitForScript, waitForTextPage, waitForToastMatching } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const READY_MS = 30_000;

async function arrived(path, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (existsSync(path)) {
      const bytes = readFileSync(path);
      if (bytes.length > 0 && (!path.endsWith('.pdf') || bytes.includes('%%EOF'))) return bytes;
    }
    if (Date.now() > deadline) throw new Error(`${path} did not arrive`);
    await sleep(100);
  }
}

function pdfText(bytes) {
  const doc = mupdf.Document.openDocument(new Uint8Array(bytes), 'application/pdf');
  const pages = [];
  for (let index = 0; index < doc.countPages(); index += 1) pages.push(doc.loadPage(index).toStructuredText().asText());
  return pages.join('\n').normalize('NFKC');
}

// The greeting's own start, not the shared openReader: that marks the first-start tip as seen, and the
// greeting test watches the tip itself.
async function ready(app) {
  await app.open();
  await app.waitFor(() => window.OrvelNative && typeof window.generateReadingReport === 'function', READY_MS);
  await app.script(() => window.whenSettingsReady());
}

describe('exports, prints and reports', { skip }, () => {
  let app;
  let scratch;
  let desktop;
  let bookPath;
  reportFailures(() => app);

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'orvel-reports-'));
    mkdirSync(join(scratch, 'tmp'));
    desktop = recordingDesktop(scratch, ['application/pdf']);
    bookPath = join(scratch, 'two-paragraphs.txt');
    writeFileSync(bookPath, 'Two Paragraphs\n\nThe first paragraph\nruns over two lines.\n\nThe second paragraph → here, Ἰλιάς.\n');
    app = await launch({ env: { ...desktop.env, TMPDIR: join(scratch, 'tmp') } });
    // With the tip out of the way: it shows 1.5 s into a first start and would cover these tests' toasts.
    await openReader(app, { needs: ['generateReadingReport'] });
  });
  after(async () => {
    await app?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('exports the open book\'s annotations as a download named after the book', async () => {
    await openTextBook(app, bookPath);
    await app.script(() => {
      const key = window.getCurrentBookKey();
      window.state.highlights = [{ id: 1, bookKey: key, text: '=cmd|x', color: 'yellow', page: 1, note: 'line one\nline two', tags: [], ts: '2026-01-02T00:00:00Z' }];
      window.state.bookmarks = [{ id: 2, bookKey: key, page: 1, label: 'Start' }];
      window.setExportFormat('csv');
    });
    assert.equal(await app.script(() => document.getElementById('export-modal-title').textContent), 'Export — Two Paragraphs');
    await app.script(() => window.downloadExport());
    const csv = (await arrived(join(app.home, 'Downloads', 'two-paragraphs-annotations.csv'))).toString('utf8');
    assert.match(csv, /^Type,Category,Page,Text,Note,Tags,Date\nHighlight,"Key idea",1,"'=cmd\|x","line one\nline two","",".+"\nBookmark,,1,"Start",,,\n$/);
    await app.script(() => { window.setExportFormat('md'); window.closeExport(); });
  });

  it('prints a text book as a readable PDF through the system viewer', async () => {
    await app.script(() => window.printBook());
    await waitForToastMatching(app, 'Opened in your PDF viewer');
    const deadline = Date.now() + 10_000;
    while (desktop.opened().length === 0 && Date.now() < deadline) await sleep(100);
    const [printed] = desktop.opened();
    assert.ok(printed?.endsWith('Two Paragraphs.pdf'), String(printed));
    const text = pdfText(await arrived(printed.replace(/^file:\/\//, '')));
    assert.match(text, /Two Paragraphs/);
    assert.match(text, /The first paragraph runs over two lines\./);
    assert.match(text, /The second paragraph → here, Ἰλιάς\./);
  });

  it('writes both reports with their texts, footers and non-Latin titles intact', async () => {
    await app.script(async () => {
      const now = Date.now();
      await window.libPut({ id: 'jp_1', name: 'neko.txt', title: '吾輩は猫である', fileType: 'txt', size: 1, lastOpened: now - 1000, lastPage: 5, totalPages: 10, wordCount: 900 });
      await window.libPut({ id: 'gr_1', name: 'iliad.txt', title: 'Ἰλιάς', fileType: 'txt', size: 2, lastOpened: now - 2000, lastPage: 1, totalPages: 0, wordCount: 0 });
      window.state.highlights = [{ id: 3, bookKey: 'gr_1', text: 'مرحبا بالعالم', color: 'teal', page: 1, note: 'a note', tags: ['epic'], ts: '2026-01-02T00:00:00Z' }];
      window.persist();
      await window.generateReadingReport();
      await window.generateAnnotationReport();
    });
    const reading = pdfText(await arrived(join(app.home, 'Downloads', 'orvel-reading-report.pdf')));
    for (const expected of ['Reading Progress Report', '2 books in your library', '吾輩は猫である', 'Ἰλιάς', '75%', 'Page 1 of 1  ·  Generated by Orvel Reader']) {
      assert.ok(reading.includes(expected), `${expected} in ${reading}`);
    }
    const annotations = pdfText(await arrived(join(app.home, 'Downloads', 'orvel-annotation-report.pdf')));
    for (const expected of ['Highlights & Depth Report', 'Ἰλιάς', 'Deep dive', '→ a note', '#epic ×1', 'Page 1 of 1  ·  Generated by Orvel Reader']) {
      assert.ok(annotations.includes(expected), `${expected} in ${annotations}`);
    }
    assert.ok(annotations.includes('مرحبا بالعالم'.normalize('NFKC')) || annotations.includes([...'مرحبا بالعالم'.normalize('NFKC')].reverse().join('')), annotations);
  });
});

describe('the greeting at start', { skip }, () => {
  let app;
  reportFailures(() => app);
  after(async () => app?.close());

  it('offers the sample on an empty library, which opens without the save prompt; the tip shows once', async () => {
    app = await launch();
    await ready(app);
    await waitForToastMatching(app, '^Tip: Ctrl\\+F to search', 10_000);
    await app.waitFor(() => document.querySelector('#sample-offer .sample-link'), 10_000);
    await app.script(() => document.querySelector('#sample-offer .sample-link').click());
    await waitForTextPage(app, 'Moby-Dick-excerpt.txt');
    await sleep(1500);
    assert.equal(await app.script(() => document.getElementById('save-prompt').classList.contains('visible')), false);
    assert.equal(await app.script(() => localStorage.getItem('orvel_seen_sample')), '1');
    await app.script(async () => {
      const bytes = new TextEncoder().encode(Array.from({ length: 400 }, (_, n) => `Paragraph ${n} of the book read yesterday, long enough to fill pages.`).join('\n\n'));
      await window.OrvelNative.invoke('book_save', { id: 'yesterday_1', bytes });
      await window.libPut({ id: 'yesterday_1', name: 'y.txt', title: 'Read Yesterday', fileType: 'txt', size: bytes.length, lastOpened: Date.now() - 86_400_000, lastPage: 3, totalPages: 10, _diskStored: true, needsReopen: false });
    });
    const home = app.home;
    await app.close();

    app = await launch({ home });
    await ready(app);
    await app.waitFor(() => document.getElementById('resumption-card').classList.contains('visible'), 10_000);
    assert.deepEqual(await app.script(() => [document.getElementById('res-title').textContent, document.getElementById('res-sub').textContent]),
      ['Read Yesterday', 'p.3/10 · 30% · 1d ago']);
    await app.script(() => document.getElementById('res-btn').click());
    await waitForTextPage(app, 'y.txt', 3);
    assert.equal(await app.script(() => document.getElementById('resumption-card').classList.contains('visible')), false);
    assert.doesNotMatch(await app.script(() => document.getElementById('notif').textContent), /^Tip:/);
  });
});
