// Opening books in the real program: the name of a file whose name holds a backslash, what a failed
// open leaves (a reader with no book, offering nothing for saving), the size limit taken on both
// sides through loadFile, and two different books of one name and size, which the library keeps
// apart (their records, book keys and stored bytes).

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, reportFailures, waitForAnalysis, waitForScript } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';
import { makeRandomBytes } from '../fixtures/pdf.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of opening books: ${skip}\n`);

const APP_ID = 'com.mardenkeep.orvel-reader';
// MuPDF's wasm is compiled in the page before the first book opens.
const READY_MS = 40_000;
const MAX_BOOK_BYTES = 209_715_200;

const READER_NEEDS = { needs: ['loadPDF'], engine: true, timeoutMs: READY_MS };

// Waits until the named PDF has loaded and its current page is drawn.
function waitForPdf(app, name, timeoutMs = 20_000) {
  return waitForScript(app, (fileName) => state.fileName === fileName && state.pdfDoc !== null
    && !document.getElementById('loading').classList.contains('active')
    && Boolean(document.querySelector(`.pdf-page-wrap[data-page="${state.currentPage}"] .pdf-text-layer`)), [name], timeoutMs);
}

function promptShown(app) {
  return app.script(() => document.getElementById('save-prompt').classList.contains('visible'));
}

function waitForPrompt(app) {
  return app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
}

function waitForToast(app, text, timeoutMs = 20_000) {
  return waitForScript(app, (expected) => {
    const shown = document.getElementById('notif').textContent;
    return (expected.startsWith('^') ? new RegExp(expected).test(shown) : shown === expected) && shown;
  }, [text], timeoutMs);
}

function clearToast(app) {
  return app.script(() => { document.getElementById('notif').textContent = ''; });
}

const booksDir = (home) => join(home, '.local/share', APP_ID, 'books');

// A suite's own folder of fixtures and its own run of the program, both gone after it. prepare may
// add books to the folder and answer the program's arguments.
function useReader(prepare = () => undefined) {
  const reader = {};
  reportFailures(() => reader.app);
  before(async () => {
    reader.folder = mkdtempSync(join(tmpdir(), 'orvel-intake-'));
    reader.books = await makeFixtures(reader.folder);
    const args = await prepare(reader);
    reader.app = await launch(args ? { args } : {});
    await openReader(reader.app, READER_NEEDS);
  });
  after(async () => {
    await reader.app?.close();
    if (reader.folder) rmSync(reader.folder, { recursive: true, force: true });
  });
  return reader;
}

describe('the start-up file and failed opens', { skip }, () => {
  const reader = useReader(({ folder, books }) => {
    books['notes\\v2.pdf'] = join(folder, 'notes\\v2.pdf');
    copyFileSync(books['pages-7.pdf'], books['notes\\v2.pdf']);
    books['empty.epub'] = join(folder, 'empty.epub');
    writeFileSync(books['empty.epub'], '');
    books['damaged.epub'] = join(folder, 'damaged.epub');
    writeFileSync(books['damaged.epub'], makeRandomBytes());
    return ['--automation', books['notes\\v2.pdf']];
  });

  it('names a file by the last segment of its path, a backslash being part of the name', async () => {
    const { app } = reader;
    await waitForScript(app, () => state.pdfDoc !== null && !document.getElementById('loading').classList.contains('active'), [], READY_MS);
    const named = await app.script(() => ({
      fileName: state.fileName, file: state.currentFile.name, title: document.getElementById('book-title').textContent,
    }));
    assert.deepEqual(named, { fileName: 'notes\\v2.pdf', file: 'notes\\v2.pdf', title: 'Notes\\V2' });
    await app.script(() => window.dismissSavePrompt());
  });

  it('leaves no book open, offers nothing for saving and passes no request on to the next book', async () => {
    const { app, books } = reader;
    const failures = [
      ['a file that cannot be read', { unreadable: 'locked.pdf' }, 'Could not read file — it may be locked or corrupted.'],
      ['an empty EPUB', { path: books['empty.epub'] }, 'File appears to be empty.'],
      ['a damaged EPUB', { path: books['damaged.epub'] }, '^EPUB error: .'],
    ];
    for (const [what, source, toast] of failures) {
      await openPath(app, books['pages-5.pdf']);
      await waitForPdf(app, 'pages-5.pdf');
      await waitForPrompt(app);
      await app.script(() => {
        window.dismissSavePrompt();
        // As a download asks before it hands its book over.
        state._autoSaveLocal = true;
      });
      await clearToast(app);
      if (source.path) {
        await openPath(app, source.path);
      } else {
        await app.script((name) => window.loadFile({ name, size: 10, arrayBuffer: () => Promise.reject(new Error('permission denied')) }), source.unreadable);
      }
      await waitForToast(app, toast);
      // A late step of the failed load (a library look-up, the hash) would show up by now.
      await sleep(300);
      await app.script(() => window.showSavePrompt());
      await sleep(100);
      const left = await app.script(() => ({
        fileName: state.fileName,
        fileType: state.fileType,
        bookTitle: state.bookTitle,
        header: document.getElementById('book-title').textContent,
        dropZone: !document.getElementById('drop-zone').classList.contains('hidden'),
        loading: document.getElementById('loading').classList.contains('active'),
        shown: document.querySelectorAll('#canvas-area .pdf-page-wrap').length + document.getElementById('epub-container').childElementCount,
        held: Object.entries({
          currentFile: state.currentFile, currentAB: state.currentAB, pending: state._pendingLibrarySave,
          lastPending: state._lastPendingSave, libId: state._libId, hash: state._contentHash, pdfDoc: state.pdfDoc, epubBook: state.epubBook,
        }).filter(([, value]) => value !== null && value !== undefined).map(([name]) => name),
        autoSave: state._autoSaveLocal,
        prompt: document.getElementById('save-prompt').classList.contains('visible'),
        saveButton: !document.getElementById('btn-add-lib').hidden,
      }));
      assert.deepEqual(left, {
        fileName: '', fileType: null, bookTitle: '', header: 'Drop a book to begin', dropZone: true, loading: false, shown: 0,
        held: [], autoSave: false, prompt: false, saveButton: false,
      }, what);
    }
    // The next book is offered as any new book is, not stored without asking.
    await openPath(app, books['pages-7.pdf']);
    await waitForPdf(app, 'pages-7.pdf');
    await waitForPrompt(app);
    assert.deepEqual(await app.script(() => window.libGetAll()), []);
    await app.script(() => window.dismissSavePrompt());
  });
});

// A valid PDF of exactly `size` bytes: the one-page book, then an incremental update that adds an
// object nobody refers to, a stream of zeros as long as it takes, and its own cross-reference
// section pointing back at the book's. Answers the text before and after the zeros and their count.
function paddedPdf(book, size) {
  const text = book.toString('latin1');
  const previous = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text)[1]);
  const root = /\/Root (\d+ \d+ R)/.exec(text)[1];
  const objects = Number(/\/Size (\d+)/.exec(text)[1]);
  const objectAt = book.length + 1;
  const build = (zeros) => {
    const head = `${text}\n${objects} 0 obj\n<</Length ${zeros}>>\nstream\n`;
    const end = '\nendstream\nendobj\n';
    const xrefAt = head.length + zeros + end.length;
    const tail = `${end}xref\n0 1\n0000000000 65535 f \n${objects} 1\n${String(objectAt).padStart(10, '0')} 00000 n \n`
      + `trailer\n<</Size ${objects + 1}/Root ${root}/Prev ${previous}>>\nstartxref\n${xrefAt}\n%%EOF\n`;
    return { head, zeros, tail, size: head.length + zeros + tail.length };
  };
  let padded = build(size - book.length);
  while (padded.size !== size) padded = build(padded.zeros + size - padded.size);
  return padded;
}

describe('the size limit', { skip }, () => {
  const reader = useReader();

  it('opens a book of exactly 200 MiB and refuses one byte more, keeping the open book', async () => {
    const { app, books } = reader;
    const { head, zeros, tail } = paddedPdf(readFileSync(books['twin-alpha.pdf']), MAX_BOOK_BYTES);
    await openPath(app, books['pages-5.pdf']);
    await waitForPdf(app, 'pages-5.pdf');
    await app.script(() => window.dismissSavePrompt());

    // Made in the page, so that 200 MiB need not cross from the host for the test.
    const taken = await app.script((before, count, after) => {
      const latin1 = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));
      window.exactBook = new File([latin1(before), new Uint8Array(count), latin1(after)], 'exactly-200-mib.pdf');
      window.loadFile(window.exactBook);
      return { size: window.exactBook.size, opening: state.fileName };
    }, head, zeros, tail);
    assert.deepEqual(taken, { size: MAX_BOOK_BYTES, opening: 'exactly-200-mib.pdf' });
    await waitForPdf(app, 'exactly-200-mib.pdf', 60_000);
    await waitForPrompt(app);
    await app.script(() => window.dismissSavePrompt());
    const opened = await app.script(() => ({ pages: state.totalPages, bytes: state.currentAB.byteLength, text: state.fullText.includes('marker word alpha') }));
    assert.deepEqual(opened, { pages: 1, bytes: MAX_BOOK_BYTES, text: true });

    await clearToast(app);
    const over = await app.script(() => {
      const file = new File([window.exactBook, new Uint8Array(1)], 'one-byte-more.pdf');
      window.exactBook = null;
      window.loadFile(file);
      return file.size;
    });
    assert.equal(over, MAX_BOOK_BYTES + 1);
    await waitForToast(app, 'File too large (>200MB). Try a smaller file.');
    const kept = await app.script(() => ({ fileName: state.fileName, pages: state.totalPages, bytes: state.currentAB.byteLength }));
    assert.deepEqual(kept, { fileName: 'exactly-200-mib.pdf', pages: 1, bytes: MAX_BOOK_BYTES });
  });
});

describe('two different books of one name and size', { skip }, () => {
  const twin = {};
  // The two copied into two folders under one name.
  const reader = useReader(({ folder, books }) => {
    for (const [key, fixture] of [['alpha', 'twin-alpha.pdf'], ['gamma', 'twin-gamma.pdf']]) {
      mkdirSync(join(folder, key));
      twin[key] = { path: join(folder, key, 'report.pdf'), bytes: readFileSync(books[fixture]) };
      copyFileSync(books[fixture], twin[key].path);
    }
  });
  let app;
  before(() => {
    ({ app } = reader);
  });

  const size = () => twin.alpha.bytes.length;
  const openBook = () => app.script(() => ({ libId: state._libId, key: window.getBestBookKey(), hash: state._contentHash }));

  async function openTwin(key) {
    await clearToast(app);
    await openPath(app, twin[key].path);
    await waitForPdf(app, 'report.pdf');
    await waitForScript(app, () => Boolean(state._contentHash), []);
    await waitForAnalysis(app);
    // The library look-ups have answered by the time the prompt would show.
    await sleep(500);
  }

  async function saveOpenTwin() {
    await waitForPrompt(app);
    await click(app, '#save-btn-local');
    await waitForToast(app, 'Saved to browser ✓');
    return openBook();
  }

  it('get a record, a book key and stored bytes each, and each reopens as its own', async () => {
    assert.equal(twin.gamma.bytes.length, size());
    await openTwin('alpha');
    const alpha = await saveOpenTwin();
    assert.equal(alpha.libId, `report_pdf_${size()}`);

    await openTwin('gamma');
    const unsaved = await openBook();
    assert.equal(unsaved.libId, null, 'the second book was taken for the first one\u2019s record');
    assert.notEqual(unsaved.key, alpha.key);
    assert.equal(await promptShown(app), true, 'the second book was not offered to the library');
    const gamma = await saveOpenTwin();
    assert.equal(gamma.libId, `report_pdf_${gamma.hash}_${size()}`);
    assert.deepEqual([gamma.key, alpha.key], [gamma.hash, alpha.hash]);

    const records = await app.script(() => window.libGetAll());
    assert.deepEqual(
      records.map((r) => [r.id, r.name, r.size, r.contentHash, r._diskStored]).sort(),
      [[alpha.libId, 'report.pdf', size(), alpha.hash, true], [gamma.libId, 'report.pdf', size(), gamma.hash, true]].sort());
    assert.deepEqual(readFileSync(join(booksDir(app.home), alpha.libId)), twin.alpha.bytes);
    assert.deepEqual(readFileSync(join(booksDir(app.home), gamma.libId)), twin.gamma.bytes);

    for (const [key, expected] of [['alpha', alpha], ['gamma', gamma]]) {
      await openTwin(key);
      assert.deepEqual(await openBook(), expected, key);
      assert.equal(await promptShown(app), false, `${key} was offered again`);
    }
  });

  it('never store one book\u2019s bytes under the other\u2019s record', async () => {
    const alphaId = `report_pdf_${size()}`;
    const alphaFile = join(booksDir(app.home), alphaId);
    // The first book kept by location only, its file gone: the library asks for its bytes again.
    await app.script(async (id) => {
      await window.OrvelStorage.deleteFile(await window.libGet(id));
      await window.libUpdate(id, { needsReopen: true, _diskStored: false });
    }, alphaId);
    await app.script((id) => { state._needsAutoSaveToDisk = id; }, alphaId);
    await openTwin('gamma');
    await sleep(1000);
    assert.equal(existsSync(alphaFile), false, 'the other book\u2019s bytes were stored');
    const kept = await app.script((id) => window.libGet(id), alphaId);
    assert.deepEqual([kept.needsReopen, kept._diskStored], [true, false]);
    assert.notEqual(await app.script(() => document.getElementById('notif').textContent), 'Bytes restored to disk — future opens will skip the picker');

    // Asked of the storage and of the save directly, as a caller that chose the wrong record would.
    const refused = await app.script(async (id) => {
      const outcome = (promise) => promise.then(() => 'stored', (failure) => String(failure?.message ?? failure));
      const storage = await outcome(window.OrvelStorage.saveFile({ id }, state.currentAB, 'local'));
      state._libId = id;
      const save = await outcome(window.saveToLibrary(state.currentFile, state.currentAB, 'local'));
      return { storage, save, toast: document.getElementById('notif').textContent };
    }, alphaId);
    assert.deepEqual(refused, {
      storage: 'these bytes are not the book of the library record',
      save: 'the library holds another book under the same name and size',
      toast: 'Save failed: the library holds another book under the same name and size',
    });
    assert.equal(existsSync(alphaFile), false);

    // Its own file is stored again.
    await app.script((id) => { state._needsAutoSaveToDisk = id; }, alphaId);
    await openTwin('alpha');
    await waitForToast(app, 'Bytes restored to disk — future opens will skip the picker');
    assert.deepEqual(readFileSync(alphaFile), twin.alpha.bytes);
  });
});
