// Exports, prints, reports and the greeting through the real program: the annotation export's
// download, text books printed through a recording PDF viewer, both reports read back with MuPDF
// (every note with its arrow, texts in many scripts whole), the resumption card, the one-time tip
// and the sample.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { MIXED_SCRIPT_TEXTS, assertHoldsText, pdfText } from '../fixtures/mixed-scripts.mjs';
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

// A download read and taken away, so that the next one of the same name is not renamed.
async function takeDownload(app, name) {
  const path = join(app.home, 'Downloads', name);
  const bytes = await arrived(path);
  rmSync(path);
  return pdfText(bytes);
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

  it('prints text books as readable PDFs through the system viewer, every script whole', async () => {
    const printed = async (title) => {
      await app.script(() => window.printBook());
      await waitForToastMatching(app, 'Opened in your PDF viewer');
      const deadline = Date.now() + 10_000;
      let path;
      while (!(path = desktop.opened().find((address) => address.endsWith(`${title}.pdf`))) && Date.now() < deadline) await sleep(100);
      assert.ok(path, `${title}.pdf in ${desktop.opened()}`);
      return pdfText(await arrived(path.replace(/^file:\/\//, '')));
    };
    const text = await printed('Two Paragraphs');
    assert.match(text, /Two Paragraphs/);
    assert.match(text, /The first paragraph runs over two lines\./);
    assert.match(text, /The second paragraph → here, Ἰλιάς\./);

    const mixedPath = join(scratch, 'mixed.txt');
    writeFileSync(mixedPath, ['Mixed Scripts', ...MIXED_SCRIPT_TEXTS, 'From the quay → to the lighthouse', '東京の港', '第1章 吾輩は猫である。名前はまだ無い。1905年の作品。'].join('\n\n'));
    await openTextBook(app, mixedPath);
    const mixed = await printed('Mixed Scripts');
    for (const expected of [...MIXED_SCRIPT_TEXTS, 'From the quay → to the lighthouse', '東京の港', '第1章 吾輩は猫である。名前はまだ無い。1905年の作品。']) assertHoldsText(mixed, expected, 'the print copy');
  });

  it('gives an all-English library the Highlights & Depth report with every note and its arrow', async () => {
    const notes = ['The narrator names himself', 'Maps and truth', 'A first line\nthat sets the tone'];
    await app.script(async (noteTexts) => {
      await window.libPut({ id: 'moby_1', name: 'moby.txt', title: 'Moby-Dick', fileType: 'txt', size: 3, lastOpened: Date.now(), lastPage: 1, totalPages: 10 });
      await window.libPut({ id: 'emma_1', name: 'emma.txt', title: 'Emma', fileType: 'txt', size: 4, lastOpened: Date.now() - 1, lastPage: 1, totalPages: 10 });
      window.state.highlights = [
        { id: 11, bookKey: 'moby_1', text: 'Call me Ishmael.', color: 'yellow', page: 1, note: noteTexts[0], tags: ['opening'], ts: '2026-01-02T00:00:00Z' },
        { id: 12, bookKey: 'moby_1', text: 'It is not down on any map; true places never are.', color: 'teal', page: 2, note: noteTexts[1], tags: [], ts: '2026-01-02T00:00:00Z' },
        { id: 13, bookKey: 'emma_1', text: 'Emma Woodhouse, handsome, clever, and rich', color: 'rose', page: 1, note: noteTexts[2], tags: ['opening'], ts: '2026-01-02T00:00:00Z' },
      ];
      window.persist();
      await window.generateAnnotationReport();
    }, notes);
    await waitForToastMatching(app, 'Annotation report downloaded ✓');
    const text = await takeDownload(app, 'orvel-annotation-report.pdf');
    for (const note of ['→ The narrator names himself', '→ Maps and truth', '→ A first line', 'that sets the tone', '#opening ×2']) assertHoldsText(text, note, 'the annotation report');
    await app.script(async () => {
      await window.libDelete('moby_1');
      await window.libDelete('emma_1');
    });
  });

  it('writes both reports with their texts, footers and titles, quotes, notes and tags in every script whole', async () => {
    await app.script(async (texts) => {
      const now = Date.now();
      const highlights = [];
      for (const [n, title] of texts.entries()) {
        await window.libPut({ id: `mixed_${n}`, name: `m${n}.txt`, title, fileType: 'txt', size: 10 + n, lastOpened: now - 1000 * n, lastPage: 5, totalPages: 10, wordCount: 900 });
        highlights.push({ id: 100 + n, bookKey: `mixed_${n}`, text: title, color: 'teal', page: 1, note: texts[(n + 1) % texts.length], tags: [title.split(' ')[0]], ts: '2026-01-02T00:00:00Z' });
      }
      window.state.highlights = highlights;
      window.persist();
      await window.generateReadingReport();
      await window.generateAnnotationReport();
    }, MIXED_SCRIPT_TEXTS);
    const reading = await takeDownload(app, 'orvel-reading-report.pdf');
    for (const expected of ['Reading Progress Report', '50%', ...MIXED_SCRIPT_TEXTS]) assertHoldsText(reading, expected, 'the reading report');
    assert.match(reading, /Page 1 of \d+  ·  Generated by Orvel Reader/);
    const annotations = await takeDownload(app, 'orvel-annotation-report.pdf');
    for (const expected of MIXED_SCRIPT_TEXTS) {
      for (const shown of [expected, `"${expected}"`, `→ ${expected}`, `#${expected.split(' ')[0]} ×1`]) assertHoldsText(annotations, shown, 'the annotation report');
    }
    assert.match(annotations, /Highlights & Depth Report/);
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
