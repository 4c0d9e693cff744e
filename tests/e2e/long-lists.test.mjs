// Swollen backups and bundles through the real program: 20,000 bookmarks and 20,000 notes of one
// text book restored while a 10 ms timer chain runs (its largest gap reported, not asserted), the book
// opened again with its lists drawn as they are scrolled to; and a backup and a bundle whose
// highlights overflow the local storage's own quota, which are never "✓ Restored" or "Integrated …"
// and name what was not stored.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import {
  chooseBackup, click, openPath, openReader, openTextBook, reportFailures, startTimerChain, stopTimerChain, waitForScript, waitForToastMatching,
} from './lib/page-helpers.js';
import { proseWords } from '../fixtures/text-books.mjs';
import { zipOf } from '../fixtures/orvl-archives.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of long lists: ${skip}\n`);

const READY_MS = 40_000;
const RESTORE_MS = 120_000;
const READER_NEEDS = { needs: ['loadTXT', 'applyOrvelData', 'renderBookmarks', 'renderNotesPanel', 'loadOrvlBundle'], timeoutMs: READY_MS };
const BOOK = 'Many Marks.txt';
const OTHER_BOOK = 'Another Book.txt';
const MARKS = 20_000;

// Imports the backup through the dialog and answers its status line once it is no longer under way.
async function restore(app, backup) {
  await app.script(() => window.openOrvelBackup());
  await chooseBackup(app, JSON.stringify(backup));
  const status = await waitForScript(app, () => {
    const text = document.getElementById('backup-status').textContent;
    return /Restored|failed/.test(text) && text;
  }, [], RESTORE_MS);
  await app.script(() => window.closeOrvelBackup());
  return status;
}

const backupOf = (fields) => ({ _orvel: true, version: 3, exportedAt: new Date().toISOString(), ...fields });

const rowCounts = (app) => app.script(() => ({
  bookmarks: document.querySelectorAll('#bm-list .bm-item').length,
  bookmarkCount: document.getElementById('bm-section-count').textContent,
  notes: document.querySelectorAll('#notes-list .hl-note-item').length,
}));

describe('a backup of very many marks on one book', { skip }, () => {
  let folder;
  let app;
  let bookKey;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-long-lists-'));
    writeFileSync(join(folder, BOOK), `Many marks.\n\n${proseWords(60_000)}\n`);
    writeFileSync(join(folder, OTHER_BOOK), `Another.\n\n${proseWords(300, 7)}\n`);
    app = await launch();
    await openReader(app, READER_NEEDS);
    await openTextBook(app, join(folder, BOOK));
    bookKey = await app.script(() => window.getCurrentBookKey());
  });
  after(async () => {
    await app?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('restores 20,000 bookmarks and notes, and the book opens with its lists drawn as they are scrolled to', async (t) => {
    const pages = await app.script(() => state.totalPages);
    const bookmarks = Array.from({ length: MARKS }, (_, i) => ({ id: `b${i}`, bookKey, label: `Mark ${i}`, page: 1 + (i % pages), fileType: 'txt' }));
    const highlights = Array.from({ length: MARKS }, (_, i) => ({
      id: `h${i}`, bookKey, text: `a passage not in the book ${i}`, note: `note ${i}`, color: 'teal', page: 1 + (i % pages),
    }));

    await startTimerChain(app);
    const status = await restore(app, backupOf({ bookmarks, highlights }));
    t.diagnostic(`largest timer gap while restoring ${MARKS} bookmarks and ${MARKS} notes: ${await stopTimerChain(app)} ms`);
    assert.match(status, /^✓ Restored .*: 0 new book records, 20000 highlights, 20000 bookmarks, 0 tags$/);

    await openTextBook(app, join(folder, OTHER_BOOK));
    await startTimerChain(app);
    await openTextBook(app, join(folder, BOOK));
    // The side panel as a narrow window shows it, on its notes tab.
    await app.script(() => {
      document.getElementById('panel').classList.add('panel-mobile-open');
      window.switchPTab('notes', document.querySelector('.ptab[data-tab="notes"]'));
    });
    const shown = await waitForScript(app, () => document.querySelectorAll('#bm-list .bm-item').length > 0
      && document.querySelectorAll('#notes-list .hl-note-item').length > 0, []);
    t.diagnostic(`largest timer gap while the book opened with its lists: ${await stopTimerChain(app)} ms`);
    assert.ok(shown);

    const first = await rowCounts(app);
    assert.equal(first.bookmarkCount, String(MARKS));
    assert.ok(first.bookmarks < MARKS && first.notes < MARKS, `every row was built at once: ${JSON.stringify(first)}`);
    assert.equal(await app.script(() => document.querySelector('#bm-list .bm-item .bm-label').textContent), `Mark ${MARKS - 1}`);

    // Scrolled to the end of what is drawn, the lists draw more.
    await app.script(() => document.querySelector('#bm-list .lazy-list-end').scrollIntoView());
    await waitForScript(app, (before) => document.querySelectorAll('#bm-list .bm-item').length > before, [first.bookmarks]);
    await app.script(() => document.querySelector('#notes-list .lazy-list-end').scrollIntoView());
    await waitForScript(app, (before) => document.querySelectorAll('#notes-list .hl-note-item').length > before, [first.notes]);
  });

  it('says which records a backup that overflows the local storage did not store, and keeps none of them', async () => {
    const before = await app.script(() => ({ highlights: state.highlights.length, stored: JSON.parse(localStorage.getItem('orvel_highlights')).length }));
    // About 12 MB of highlights: more than the local storage of one site holds.
    const highlights = Array.from({ length: MARKS }, (_, i) => ({ id: `big${i}`, bookKey, text: `${i} ${'long words '.repeat(55)}`, color: 'rose', page: 1 }));
    const status = await restore(app, backupOf({ highlights, bookmarks: [{ id: 'kept-bookmark', bookKey, page: 2, label: 'Kept' }] }));

    assert.equal(status, 'Restored with errors (20000 not stored — Could not save your highlights: storage full, so the 20,000 highlights '
      + 'of the backup were not added): 0 new book records, 0 highlights, 1 bookmarks, 0 tags');
    const after = await app.script(() => ({
      highlights: state.highlights.length,
      stored: JSON.parse(localStorage.getItem('orvel_highlights')).length,
      bookmark: JSON.parse(localStorage.getItem('orvel_bookmarks')).some((record) => record.id === 'kept-bookmark'),
    }));
    assert.deepEqual(after, { ...before, bookmark: true });
  });

  it('says which records of a bundle that overflow the local storage were not stored, and keeps none of them', async () => {
    const before = await app.script(() => state.highlights.length);
    const highlights = Array.from({ length: MARKS }, (_, i) => ({ id: `shared${i}`, text: `${i} ${'shared words '.repeat(50)}`, color: 'teal', page: 1 }));
    const bundle = join(folder, 'shared.orvl');
    writeFileSync(bundle, await zipOf({
      'manifest.json': JSON.stringify({ _orvl: true, version: 1, title: 'Shared', fileName: 'shared.txt', fileType: 'txt' }),
      'book.txt': `Shared.\n\n${proseWords(400, 3)}\n`,
      'annotations.json': JSON.stringify({ version: 1, highlights, bookmarks: [] }),
    }, 1));
    await openPath(app, bundle);
    await waitForScript(app, () => state.fileName === 'shared.txt' && window._orvlSandboxAnnotations?.highlights.length, [], READY_MS);
    await app.script(() => window.integrateOrvlAnnotations());
    await click(app, '#confirm-dialog .modal-btn-primary');
    assert.equal(await waitForToastMatching(app, 'of the bundle were not added', RESTORE_MS),
      'Could not save your highlights: storage full, so the 20,000 highlights of the bundle were not added');
    assert.equal(await app.script(() => state.highlights.length), before);
  });
});
