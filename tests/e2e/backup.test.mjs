// The backup file through the real program: exported from the backup dialog as a download that the
// host saves into the user's download folder, imported into a fresh home, where the records,
// highlights, settings and cached texts are still there after a restart, and imported again, which
// adds nothing and leaves the host-side marks of a stored record alone.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { chooseBackup, click, openReader, reportFailures, waitForScript } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the backup: ${skip}\n`);

const READY_MS = 30_000;
const DOWNLOAD_MS = 15_000;

const READER_NEEDS = { needs: ['applyOrvelData'], timeoutMs: READY_MS };

// A file that has arrived whole and parses.
async function downloaded(path) {
  const deadline = Date.now() + DOWNLOAD_MS;
  for (;;) {
    try {
      return JSON.parse(readFileSync(path, 'utf8'));
    } catch (failure) {
      if (Date.now() > deadline) throw new Error(`${path} did not arrive: ${failure.message}`);
      await sleep(100);
    }
  }
}

const status = (app) => app.script(() => document.getElementById('backup-status').textContent);

function waitForStatus(app, pattern) {
  return waitForScript(app, (source) => {
    const text = document.getElementById('backup-status').textContent;
    return new RegExp(source).test(text) && text;
  }, [pattern.source], 20_000);
}

const STORED_BOOK = {
  id: 'stored_pdf_2048', name: 'stored.pdf', title: 'Stored Book', author: 'Ann Author', fileType: 'pdf', size: 2048,
  addedAt: 1000, lastOpened: 3000, lastPage: 4, totalPages: 12, wordCount: 900, cover: null, folder: 'Study', subjects: ['History'],
  contentHash: 'abcdef0123456789', needsReopen: false, _diskStored: true, _fromOrvl: true, _orvlSource: 'shared.orvl', gutId: 77,
  readStatus: 'reading', customCover: 'data:image/png;base64,AAAA',
};
const LOCATED_BOOK = {
  id: 'located_epub_512', name: 'located.epub', title: 'Located Book', fileType: 'epub', size: 512, addedAt: 2000, lastOpened: 2500,
  lastPage: 2, totalPages: 30, wordCount: 0, cover: null, folder: null, subjects: [], needsReopen: true,
};

async function seedLibrary(app) {
  await app.script(async (books) => {
    for (const book of books) await window.libPut(book);
    window.state.highlights = [
      { id: 'h1', bookKey: 'abcdef0123456789', page: 1, text: 'first', color: 'yellow', note: 'a note', tags: ['idea'] },
      { id: 'h2', bookKey: 'located_epub_512', page: 2, text: 'second', color: 'teal' },
    ];
    window.state.bookmarks = [{ id: 'b1', bookKey: 'abcdef0123456789', page: 3 }];
    window.persist();
    localStorage.setItem('orvel_all_tags', JSON.stringify(['idea']));
    localStorage.setItem('orvel_theme', 'sepia');
    localStorage.setItem('orvel_font_size', '19');
    localStorage.setItem('orvel_folders', JSON.stringify(['Study']));
    await window.putCachedText('stored_pdf_2048', 'The cached words of the stored book.');
  }, [STORED_BOOK, LOCATED_BOOK]);
}

describe('the .orvel backup through the real program', { skip }, () => {
  let source;
  let target;
  let backupText;
  const today = new Date().toISOString().slice(0, 10);
  reportFailures(() => target ?? source);

  before(async () => {
    source = await launch();
    await openReader(source, READER_NEEDS);
    await seedLibrary(source);
  });

  after(async () => {
    await source?.close();
    await target?.close();
  });

  it('exports the library from the dialog into the download folder', async () => {
    await source.script(() => window.openOrvelBackup());
    assert.equal(await status(source), 'Ready — click Export to download your .orvel file');
    await click(source, '[data-click="orvelExport"]');
    assert.equal(await waitForStatus(source, /^✓ Exported/), '✓ Exported: 2 books, 2 highlights, 1 bookmark, 1 folder');
    const path = join(source.home, 'Downloads', `orvel-backup-${today}.orvel`);
    const backup = await downloaded(path);
    backupText = readFileSync(path, 'utf8');
    assert.equal(backupText, JSON.stringify(backup, null, 2));
    assert.deepEqual(backup.books.map((book) => book.id).sort(), ['located_epub_512', 'stored_pdf_2048']);
    const stored = backup.books.find((book) => book.id === 'stored_pdf_2048');
    for (const hidden of ['author', 'customCover', 'gutId', '_diskStored', '_fromOrvl', '_orvlSource']) assert.ok(!(hidden in stored), hidden);
    assert.deepEqual(backup.highlights.map((h) => h.id), ['h1', 'h2']);
    assert.deepEqual([backup.settings.theme, backup.settings.fontSize, backup.settings.coverMode], ['sepia', '19', 'art']);
    assert.deepEqual(backup.fullTexts, { stored_pdf_2048: 'The cached words of the stored book.' });
    assert.deepEqual(backup.bookFolders, { stored_pdf_2048: 'Study' });
  });

  it('never replaces a file already in the download folder', async () => {
    const folder = join(source.home, 'Downloads');
    const first = join(folder, `orvel-backup-${today}.orvel`);
    const before = readFileSync(first, 'utf8');
    await click(source, '[data-click="orvelExport"]');
    const second = await downloaded(join(folder, `orvel-backup-${today} (1).orvel`));
    assert.equal(second._orvel, true);
    assert.equal(readFileSync(first, 'utf8'), before);
  });

  it('imports into a fresh home, where everything is there after a restart', async () => {
    target = await launch();
    await openReader(target, READER_NEEDS);
    await target.script(() => window.openOrvelBackup());
    await chooseBackup(target, backupText);
    const restored = await waitForStatus(target, /Restored/);
    assert.match(restored, /^✓ Restored \(exported .+\): 2 new book records, 2 highlights, 1 bookmarks, 1 tags$/);
    assert.equal(await target.script(() => document.getElementById('orvel-import-input').value), '');
    const home = target.home;
    await target.close();

    target = await launch({ home });
    await openReader(target, READER_NEEDS);
    const found = await target.script(async () => ({
      records: (await window.libGetAll()).map((r) => [r.id, r.needsReopen, r.title, r.folder]).sort(),
      highlights: window.state.highlights.map((h) => [h.id, h.note ?? null]),
      bookmarks: window.state.bookmarks.map((b) => b.id),
      theme: localStorage.getItem('orvel_theme'),
      fontSize: window.state.fontSize,
      tags: localStorage.getItem('orvel_all_tags'),
      text: await window.getCachedText('stored_pdf_2048'),
    }));
    assert.deepEqual(found, {
      records: [['located_epub_512', true, 'Located Book', null], ['stored_pdf_2048', true, 'Stored Book', 'Study']],
      highlights: [['h1', 'a note'], ['h2', null]],
      bookmarks: ['b1'],
      theme: 'sepia',
      fontSize: 19,
      tags: '["idea"]',
      text: 'The cached words of the stored book.',
    });
  });

  it('adds nothing the second time', async () => {
    await target.script(() => window.openOrvelBackup());
    await chooseBackup(target, backupText);
    assert.match(await waitForStatus(target, /Restored/), /: 0 new book records, 0 highlights, 0 bookmarks, 0 tags$/);
  });

  it('keeps the host-side marks of a record whose file the host stores', async () => {
    await source.script(() => window.openOrvelBackup());
    const changed = JSON.parse(backupText);
    changed.books.find((book) => book.id === 'stored_pdf_2048').title = 'Renamed in the backup';
    await chooseBackup(source, JSON.stringify(changed));
    assert.match(await waitForStatus(source, /Restored/), /: 0 new book records, 0 highlights, 0 bookmarks, 0 tags$/);
    const record = await source.script(() => window.libGet('stored_pdf_2048'));
    assert.deepEqual(
      [record.title, record._diskStored, record.author, record._fromOrvl, record._orvlSource, record.gutId, record.customCover, record.needsReopen],
      ['Renamed in the backup', true, 'Ann Author', true, 'shared.orvl', 77, 'data:image/png;base64,AAAA', false],
    );
  });

  it('restores a backup holding a field nested 100,000 levels deep without it, and highlights made then survive a restart', async () => {
    const deepNote = `${'['.repeat(100_000)}${']'.repeat(100_000)}`;
    const text = `{"_orvel":true,"version":3,"highlights":[{"id":1700000000001,"text":"deep","page":1,"note":${deepNote}},`
      + '{"id":1700000000002,"text":"plain","page":2,"color":"rose","shelf":{"x":1}}]}';
    let app = await launch();
    try {
      await openReader(app, READER_NEEDS);
      await app.script(() => window.openOrvelBackup());
      await chooseBackup(app, text);
      assert.equal(await waitForStatus(app, /Restored/),
        'Restored with errors (1 not stored — a highlight\'s note is not a text): 0 new book records, 1 highlights, 0 bookmarks, 0 tags');
      assert.deepEqual(await app.script(() => window.state.highlights), [{ id: 1700000000002, text: 'plain', color: 'rose', page: 2 }]);

      // A highlight made from a selection, as the reader makes one.
      await app.script(() => {
        const line = document.createElement('p');
        line.id = 'e2e-passage';
        line.textContent = 'A passage worth keeping';
        document.body.append(line);
        const range = document.createRange();
        range.selectNodeContents(line);
        window.getSelection().removeAllRanges();
        window.getSelection().addRange(range);
        document.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
        window.highlight('teal');
      });
      assert.deepEqual(JSON.parse(await app.script(() => localStorage.getItem('orvel_highlights'))).map((h) => h.text), ['plain', 'A passage worth keeping']);
      await click(app, '[data-click="orvelExport"]');
      assert.match(await waitForStatus(app, /Exported|failed/), /^✓ Exported: 0 books, 2 highlights, 0 bookmarks$/);
      const home = app.home;
      await app.close();

      app = await launch({ home });
      await openReader(app, READER_NEEDS);
      assert.deepEqual(await app.script(() => window.state.highlights.map((h) => [h.text, h.color])), [['plain', 'rose'], ['A passage worth keeping', 'teal']]);
    } finally {
      await app.close();
    }
  });

  it('refuses a file larger than 64 MiB before reading it', async () => {
    const refused = await source.script(() => {
      const input = document.getElementById('orvel-import-input');
      const transfer = new DataTransfer();
      // 64 MiB and one byte of which no byte is ever read: the file's size alone refuses it.
      transfer.items.add(new File([new Uint8Array(64 * 1024 * 1024 + 1)], 'huge.orvel'));
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      return document.getElementById('backup-status').textContent;
    });
    assert.equal(refused, 'Not a valid .orvel file: larger than 64 MiB');
  });

  it('refuses a document that is not a backup, in the error colours', async () => {
    for (const text of ['[1,2]', 'null', '"text"', '{"version":3}']) {
      await source.script(() => window.setBackupStatus('waiting'));
      await chooseBackup(source, text);
      assert.equal(await waitForStatus(source, /^Not a valid/), 'Not a valid .orvel file');
      assert.equal(await source.script(() => document.getElementById('backup-status').classList.contains('is-error')), true);
    }
  });
});
