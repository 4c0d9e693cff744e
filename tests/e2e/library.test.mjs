// Saving books to the library in the real program: the save prompt after a PDF has loaded, mode
// local (the host keeps the bytes under the record's id) and mode locate (the record alone), the
// record, its stored bytes and the last page read surviving a restart, a book file the host cannot
// write, and changes of one record that meet in time.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, reportFailures } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';
import { programWithBooks } from './lib/suite-setup.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the library: ${skip}\n`);

const APP_ID = 'com.mardenkeep.orvel-reader';
// MuPDF's wasm is compiled in the page; give a slow machine room.
const READY_MS = 30_000;
// The record's page is written 3 s after the last turn.
const PROGRESS_MS = 10_000;

// Polls a page script, given one argument, until it answers something truthy, and answers that.
async function waitWith(app, predicate, arg, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await app.script(predicate, arg).catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`still ${JSON.stringify(value)} after ${timeoutMs} ms: ${predicate} (${JSON.stringify(String(arg))})`);
    await sleep(100);
  }
}

const booksDir = (home) => join(home, '.local/share', APP_ID, 'books');

const READER_NEEDS = { needs: ['loadFile', 'loadPDF'], engine: true, timeoutMs: READY_MS };

function waitForPrompt(app) {
  return app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible')
    && window.state.totalPages > 0, READY_MS);
}

const escapeRegex = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// expected: the whole text, or a pattern given as its source.
function toastText(app, expected) {
  const pattern = expected instanceof RegExp ? expected.source : `^${escapeRegex(expected)}$`;
  return waitWith(app, (source) => {
    const shown = document.getElementById('notif')?.textContent ?? '';
    return new RegExp(source).test(shown) && shown;
  }, pattern, 15_000);
}

function countdown(app, expected) {
  return waitWith(app, (text) => document.getElementById('save-prompt-countdown').textContent === text, expected, 5_000);
}

function record(app, id) {
  return app.script((recordId) => window.libGet(recordId), id);
}

describe('a PDF saved to the library in mode local', { skip }, () => {
  let folder;
  let fixtures;
  let first;
  let second;
  let saved = null;
  reportFailures(() => second ?? first);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-library-'));
    fixtures = await makeFixtures(folder);
    first = await launch();
    await openReader(first, READER_NEEDS);
  });
  after(async () => {
    await first?.close();
    await second?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('is offered once it has loaded and stored with its bytes when the user picks "Save file in browser"', async () => {
    const path = fixtures['pages-7.pdf'];
    await openPath(first, path);
    await waitForPrompt(first);
    const heading = await first.script(() => document.getElementById('save-prompt-title').textContent);
    assert.match(heading, /^Add ".+" to library\?$/);
    await countdown(first, 'Auto-saves to browser in 29s');
    await click(first, '#save-btn-local');
    assert.equal(await toastText(first, 'Saved to browser ✓'), 'Saved to browser ✓');

    const id = await first.script(() => window.state._libId);
    assert.equal(id, `pages_7_pdf_${readFileSync(path).length}`);
    const stored = await record(first, id);
    assert.deepEqual(
      { name: stored.name, fileType: stored.fileType, size: stored.size, totalPages: stored.totalPages, lastPage: stored.lastPage, _diskStored: stored._diskStored, needsReopen: stored.needsReopen },
      { name: 'pages-7.pdf', fileType: 'pdf', size: readFileSync(path).length, totalPages: 7, lastPage: 1, _diskStored: true, needsReopen: false });
    assert.match(stored.contentHash ?? '', /^[0-9a-f]{16}$/);
    assert.deepEqual(readFileSync(join(booksDir(first.home), id)), readFileSync(path));
    assert.equal(await first.script(() => document.getElementById('save-prompt').classList.contains('visible')), false);
    saved = { id, path };
  });

  it('has a 200 × 280 JPEG cover of its first page', async (t) => {
    if (!saved) return t.skip('nothing was saved');
    const cover = await first.script(async (id) => {
      const { cover: address } = await window.libGet(id);
      const image = new Image();
      image.src = address;
      await image.decode();
      return { prefix: address.slice(0, 23), width: image.naturalWidth, height: image.naturalHeight };
    }, saved.id);
    assert.deepEqual(cover, { prefix: 'data:image/jpeg;base64,', width: 200, height: 280 });
  });

  it('keeps the last page read, written once page turns have stopped for 3 s', async (t) => {
    if (!saved) return t.skip('nothing was saved');
    // Rows the page's database connection has written since it opened.
    const writes = () => first.script(async () => (await (await window.getLibraryDb()).select('SELECT total_changes() AS n', []))[0].n);
    const before = await writes();
    await first.script(() => window.goToPage(3));
    await sleep(1500);
    await first.script(() => window.goToPage(5));
    // 3.5 s after the first turn and 2 s after the second: a write per turn, or a timer that the
    // second turn did not restart, has happened by now.
    await sleep(2000);
    assert.deepEqual([await writes() - before, (await record(first, saved.id)).lastPage], [0, 1], 'written before turns had stopped for 3 s');
    await waitWith(first, (id) => window.libGet(id).then((r) => r.lastPage === 5), saved.id, PROGRESS_MS);
    // Long enough for a second timer of the same turns to fire as well.
    await sleep(3500);
    assert.equal(await writes() - before, 1, 'the record was written more than once');
  });

  it('is there after a restart: the record, its stored bytes, and the book reopens at its last page', async (t) => {
    if (!saved) return t.skip('nothing was saved');
    await first.close();
    second = await launch({ home: first.home });
    await openReader(second, READER_NEEDS);
    const records = await second.script(() => window.libGetAll());
    assert.deepEqual(records.map((r) => [r.id, r.lastPage, r._diskStored]), [[saved.id, 5, true]]);

    // As the library view reopens a stored book: its bytes from the host, its page and its id.
    const reopened = await second.script(async (id) => {
      const stored = await window.libGet(id);
      const bytes = await window.OrvelStorage.loadFile(stored);
      window.state._resumePage = stored.lastPage;
      window.state._pendingLibraryId = id;
      window.loadFile(new File([bytes], stored.name));
      return { length: bytes.byteLength, hash: await window.computeContentHash(bytes), recorded: stored.contentHash };
    }, saved.id);
    assert.equal(reopened.length, readFileSync(saved.path).length);
    assert.equal(reopened.hash, reopened.recorded);
    await waitWith(second, (id) => window.state._libId === id && window.state.currentPage === 5, saved.id, READY_MS);
    // A library book is not offered again.
    assert.equal(await second.script(() => document.getElementById('save-prompt').classList.contains('visible')), false);
  });
});

describe('the other storage outcomes', { skip }, () => {
  const run = programWithBooks(READER_NEEDS, { booksFolder: 'orvel-library-' });

  it('stores only the record in mode locate', async () => {
    await run.app.script(() => window.setDefaultStorage('locate'));
    await openPath(run.app, run.books['pages-5.pdf']);
    await waitForPrompt(run.app);
    // The countdown names where the auto-save would put the book.
    await countdown(run.app, 'Auto-saves to location in 29s');
    await run.app.script(() => window.setDefaultStorage('local'));
    await click(run.app, '#save-btn-locate');
    await toastText(run.app, 'Location saved to library ✓');
    const id = await run.app.script(() => window.state._libId);
    const stored = await record(run.app, id);
    assert.deepEqual([stored.needsReopen, stored._diskStored, stored.totalPages], [true, false, 5]);
    assert.equal(existsSync(join(booksDir(run.app.home), id)), false, 'a book file was written');
  });

  it('says so, and keeps the book by location, when the host cannot write the book file', async () => {
    const path = run.books['pages-30.pdf'];
    const id = `pages_30_pdf_${readFileSync(path).length}`;
    // A folder where the file should go: the host's rename of the finished file onto it fails.
    mkdirSync(join(booksDir(run.app.home), id), { recursive: true });
    await openPath(run.app, path);
    await waitForPrompt(run.app);
    await click(run.app, '#save-btn-local');
    const text = await toastText(run.app, /^Location saved to library — the file could not be stored: /);
    assert.doesNotMatch(text, new RegExp(run.app.home.replaceAll('/', '\\/')), 'the toast shows a path');
    const stored = await record(run.app, id);
    assert.deepEqual([stored.needsReopen, stored._diskStored], [true, false]);
  });

  it('draws covers in the page: an EPUB\u2019s plate past its XHTML cover page, and a generated cover in its colours', async () => {
    const covers = await run.app.script(async (epubPath) => {
      const size = async (address) => {
        const image = new Image();
        image.src = address;
        await image.decode();
        return [image.naturalWidth, image.naturalHeight, image];
      };
      const epub = await window.extractCover('epub', await window.OrvelNative.readFile(epubPath));
      const generated = window.generateColorCover({ id: 'abc', name: 'notes.txt', title: '', fileType: 'txt' });
      const [width, height, image] = await size(generated);
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return {
        epub: [epub.slice(0, 22), ...(await size(epub)).slice(0, 2)],
        generated: [generated.slice(0, 23), width, height],
        // Away from the title, the lines and the accent stripe and band.
        background: Array.from(context.getImageData(150, 200, 1, 1).data.slice(0, 3)),
      };
    }, run.books['non-image-cover.epub']);
    assert.deepEqual(covers.epub, ['data:image/png;base64,', 40, 56]);
    assert.deepEqual(covers.generated, ['data:image/jpeg;base64,', 200, 280]);
    // Colour set 6 ("abc"), background #5c3a1a, give or take the JPEG coding and the faint lines.
    const expected = [0x5c, 0x3a, 0x1a];
    assert.ok(covers.background.every((value, i) => Math.abs(value - expected[i]) <= 12), `background ${covers.background}`);
  });

  it('keeps both of two changes of one record that meet in time: a save and a reading-status change', async () => {
    await openPath(run.app, run.books['pages-95.pdf']);
    await waitForPrompt(run.app);
    const outcome = await run.app.script(async () => {
      window.dismissSavePrompt();
      const { state } = window;
      state._libId = window.bookId(state.currentFile.name, state.currentFile.size);
      // A first save, so that the record exists; then a re-save and a status change at once.
      await window.saveToLibrary(state.currentFile, state.currentAB, 'locate');
      await Promise.all([
        window.saveToLibrary(state.currentFile, state.currentAB, 'locate'),
        window.libUpdate(state._libId, { readStatus: 'read', folder: 'Later' }),
      ]);
      state.currentPage = 42;
      await Promise.all([window.updateLibraryProgress(), window.libUpdate(state._libId, { subjects: ['Sea'] })]);
      return window.libGet(state._libId);
    });
    assert.deepEqual(
      [outcome.readStatus, outcome.folder, outcome.subjects, outcome.lastPage, outcome.totalPages],
      ['read', 'Later', ['Sea'], 42, 95]);
  });
});
