// MOBI/AZW/AZW3, FictionBook, CBZ, HTML and Markdown books in the real program: each opens (a MOBI
// named on the command line too), or refuses with its own message, leaving the drop zone and no
// loading overlay; comics turn image by image; HTML and Markdown books run and load nothing.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { APP_URL, ORVEL_BINARY, launch } from './lib/harness.js';
import {
  click, openPath, openTextBook, reportFailures, waitForScript, waitForTextPage, waitForToastMatching as waitForToast,
} from './lib/page-helpers.js';
import { startRecordingListener } from '../fakes/recording-listener.mjs';
import { computeContentHash } from '../../ui/lib/library/book-identity.js';
import { writeFixtures } from '../fixtures/write-fixtures.mjs';
import { KF8_LISTING, NCX_CHAPTERS, makeKf8Book, makeNcxMobi } from '../fixtures/mobi-books.mjs';
import {
  ACCENTED_LINE, CBZ_PAGES, GUTENBERG_CHAPTERS, GUTENBERG_MOBI, MOBI_CHAPTERS, FB2_BINARY, FB2_SECTIONS, FB2_TITLE, HTML_TITLE, MOBI_TITLE, OTHER_FORMAT_FIXTURES, cbzPageWidth, makeHostileHtml,
} from '../fixtures/other-formats.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the other formats: ${skip}\n`);

const READY_MS = 40_000;
const SETTLE_MS = 1500;

// What the window shows once a load is over.
function windowState(app) {
  return app.script(() => ({
    fileName: state.fileName,
    dropZone: !document.getElementById('drop-zone').classList.contains('hidden'),
    overlay: document.getElementById('loading').classList.contains('active'),
    savePrompt: document.getElementById('save-prompt').classList.contains('visible'),
  }));
}

async function expectRefusal(app, path, message) {
  await app.script(() => document.getElementById('notif')?.replaceChildren());
  await openPath(app, path);
  assert.equal(await waitForToast(app, message.replace(/[.?()]/g, '\\$&')), message);
  await sleep(300);
  assert.deepEqual(await windowState(app), { fileName: '', dropZone: true, overlay: false, savePrompt: false });
}

// The comic page shown: its number, the page box, and the image's width (each page has its own).
function comicPage(app) {
  return waitForScript(app, () => {
    const image = document.querySelector('#txt-viewer img');
    const overlay = document.getElementById('loading').classList.contains('active');
    if (overlay || (image && !image.complete)) return null;
    return { page: state.currentPage, box: document.getElementById('page-input').value, width: image?.naturalWidth ?? null };
  }, [], READY_MS);
}

function waitForOnePage(app, name) {
  return waitForScript(app, (fileName) => state.fileName === fileName && state.totalPages === 1
    && !document.getElementById('loading').classList.contains('active') && document.querySelector('#txt-viewer > div'), [name], READY_MS);
}

describe('other formats', { skip }, () => {
  let app;
  let folder;
  let books;
  let listener;
  reportFailures(() => app);

  before(async () => {
    listener = await startRecordingListener();
    folder = mkdtempSync(join(tmpdir(), 'orvel-formats-'));
    books = await writeFixtures(join(folder, 'books'), OTHER_FORMAT_FIXTURES);
    books['house.html'] = join(folder, 'books', 'house.html');
    books['listing.azw3'] = join(folder, 'books', 'listing.azw3');
    writeFileSync(books['listing.azw3'], makeKf8Book());
    books['chapters.mobi'] = join(folder, 'books', 'chapters.mobi');
    writeFileSync(books['chapters.mobi'], makeNcxMobi());
    writeFileSync(books['house.html'], makeHostileHtml(listener.origin));
    app = await launch({ args: ['--automation', books['mill.mobi']] });
    await app.open();
  });
  after(async () => {
    await app?.close();
    await listener?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('opens a compressed MOBI named on the command line, and the same book as .azw and .azw3', async () => {
    // The page's script may still be starting: its state record is not there yet.
    await app.waitFor(() => typeof window.loadMOBI === 'function' && state.fileName === 'mill.mobi', READY_MS);
    await waitForTextPage(app, 'mill.mobi');
    // The contents list is made after page 1 is on screen.
    await app.waitFor(() => document.querySelector('#toc-list .toc-item'), READY_MS);
    for (const name of ['mill.mobi', 'mill.azw', 'mill.azw3']) {
      if (name !== 'mill.mobi') await openTextBook(app, books[name]);
      const shown = await app.script(() => ({
        type: state.fileType,
        title: state.bookTitle,
        pages: state.totalPages,
        chapters: Array.from(document.querySelectorAll('#toc-list .toc-label'), (label) => label.textContent),
        starts: document.getElementById('txt-viewer').textContent.includes('lantern road river'),
      }));
      assert.deepEqual(shown, { type: 'mobi', title: MOBI_TITLE, pages: 2, chapters: MOBI_CHAPTERS, starts: true }, name);
    }
  });

  it('shows a UTF-8 MOBI whose accented letters are split between records as written', async () => {
    await openTextBook(app, books['accented.mobi']);
    assert.ok(await app.script((line) => document.getElementById('txt-viewer').textContent.includes(line), ACCENTED_LINE));
  });

  it('shows a HUFF/CDIC MOBI with its paragraphs, title and chapters; a contents row shows its heading\u2019s page', async () => {
    await openTextBook(app, books['alice.mobi']);
    const shown = await app.script(() => ({
      title: state.bookTitle,
      header: document.getElementById('book-title').textContent,
      rows: Array.from(document.querySelectorAll('#toc-list .toc-item'), (row) => [row.querySelector('.toc-label').textContent, row.querySelector('.toc-pg').textContent]),
      paragraphs: Array.from(document.querySelectorAll('#txt-viewer .txt-page > p'), (p) => p.textContent).slice(0, 3),
    }));
    assert.deepEqual(shown, {
      title: GUTENBERG_MOBI.title,
      header: GUTENBERG_MOBI.title,
      // The markup's own headings, its contents table's among them.
      rows: [['Contents', '1'], ...GUTENBERG_CHAPTERS.map((chapter, index) => [chapter, ['1', '3', '4'][index]])],
      paragraphs: [`The Project Gutenberg eBook of ${GUTENBERG_MOBI.title}`, `Title: ${GUTENBERG_MOBI.title}`, `Author: ${GUTENBERG_MOBI.author}`],
    });
    await click(app, '#toc-list .toc-item:nth-child(3)');
    await waitForTextPage(app, 'alice.mobi', 3);
    assert.ok(await app.script(() => document.querySelector('#txt-viewer .txt-page').textContent.includes('CHAPTER II.The Pool of Tears')));
    const record = await app.script(async () => {
      state._libId = 'alice_mobi';
      const saved = await window.saveToLibrary(state.currentFile, state.currentAB, 'locate');
      return { title: saved.record.title, author: saved.record.author };
    });
    assert.deepEqual(record, { title: GUTENBERG_MOBI.title, author: GUTENBERG_MOBI.author });
  });

  it('refuses a damaged HUFF/CDIC table, DRM, a MOBI of 50 bytes, an FB2 that is no XML and a CBZ without images, leaving the drop zone', async () => {
    await expectRefusal(app, books['huff.mobi'], 'MOBI error: The book\u2019s HUFF/CDIC compression tables are damaged.');
    await expectRefusal(app, books['locked.mobi'], 'MOBI error: This book is protected by DRM and cannot be opened.');
    await expectRefusal(app, books['x.mobi'], 'MOBI error: Could not extract text from MOBI file');
    await expectRefusal(app, books['broken.fb2'], 'FB2 error: The file is not well-formed FictionBook XML.');
    await expectRefusal(app, books['words.cbz'], 'No images found in CBZ');
    assert.equal(await app.script(() => state.fullText), '');
  });

  it('shows a KF8 book\u2019s listing with its lines, and a MOBI\u2019s contents rows from its contents index', async () => {
    await openTextBook(app, books['listing.azw3']);
    const listing = await app.script(() => {
      const block = Array.from(document.querySelectorAll('#txt-viewer .txt-page > p')).find((p) => p.textContent.includes('line 1:'));
      return block ? Array.from(block.childNodes).filter((node) => node.nodeType === 3).map((node) => node.data) : null;
    });
    assert.deepEqual(listing, KF8_LISTING);

    await openTextBook(app, books['chapters.mobi']);
    const rows = await app.script(() => Array.from(document.querySelectorAll('#toc-list .toc-item'), (row) => [
      row.querySelector('.toc-label').textContent, row.querySelector('.toc-pg').textContent, row.classList.contains('lvl2'),
    ]));
    assert.deepEqual(rows, NCX_CHAPTERS.map((title, index) => [title, ['1', '1', '2', '3'][index], index === 3]));
  });

  it('shows an FB2 with undeclared link prefixes: its title and each section once, not its embedded image', async () => {
    await openTextBook(app, books['hedge.fb2']);
    const shown = await app.script(() => ({
      type: state.fileType,
      title: state.bookTitle,
      paragraphs: Array.from(document.querySelectorAll('#txt-viewer .txt-page > p'), (p) => p.textContent),
      text: state.fullText,
    }));
    assert.equal(shown.type, 'fb2');
    assert.equal(shown.title, FB2_TITLE);
    assert.deepEqual(shown.paragraphs, [FB2_TITLE, ...FB2_SECTIONS.flatMap(({ title, paragraphs }) => [title, ...paragraphs])]);
    assert.ok(!shown.text.includes(FB2_BINARY.slice(0, 16)));
  });

  it('turns a comic image by image in natural order, keeps the image and its number for a page past the end, and goes on past a damaged page', async () => {
    await openPath(app, books['comic.cbz']);
    await waitForScript(app, () => state.fileName === 'comic.cbz' && state.fileType === 'cbz', [], READY_MS);
    assert.deepEqual(await comicPage(app), { page: 1, box: '1', width: cbzPageWidth(0) });
    assert.equal(await app.script(() => document.getElementById('page-total').textContent), `/ ${CBZ_PAGES.length}`);
    for (const index of [1, 2]) {
      await app.script(() => window.nextPage());
      assert.deepEqual(await comicPage(app), { page: index + 1, box: String(index + 1), width: cbzPageWidth(index) });
    }
    // A number past the end typed into the page box: the image stays, and the box says which it is.
    await app.script(() => {
      const box = document.getElementById('page-input');
      box.value = '';
      box.focus();
    });
    await app.session.sendKeys(await app.session.findElement('#page-input'), '99');
    await app.script(() => document.getElementById('page-input').blur());
    await sleep(300);
    assert.deepEqual(await comicPage(app), { page: 3, box: '3', width: cbzPageWidth(2) });
    // Two quick turns: only the latest one's image is shown.
    await app.script(() => {
      window.goToPage(1);
      window.goToPage(2);
    });
    await sleep(500);
    assert.deepEqual(await comicPage(app), { page: 2, box: '2', width: cbzPageWidth(1) });
    assert.equal(await app.script(() => document.querySelectorAll('#txt-viewer img').length), 1);
    await waitForScript(app, () => state._cbzCoverDataUrl?.startsWith('data:image/jpeg'), [], READY_MS);
    // The content hash, made from two slices of the file, is the hash of its bytes; the bytes are kept whole.
    await waitForScript(app, () => Boolean(state._contentHash), [], READY_MS);
    const kept = await app.script(() => ({ hash: state._contentHash, bytes: state.currentAB?.byteLength }));
    const comicBytes = readFileSync(books['comic.cbz']);
    assert.deepEqual(kept, { hash: await computeContentHash(comicBytes), bytes: comicBytes.length });

    await openPath(app, books['damaged.cbz']);
    await waitForScript(app, () => state.fileName === 'damaged.cbz' && state.fileType === 'cbz', [], READY_MS);
    assert.equal((await comicPage(app)).width, cbzPageWidth(0));
    await app.script(() => window.nextPage());
    assert.match(await waitForToast(app, '^CBZ error: '), /^CBZ error: /);
    assert.deepEqual(await comicPage(app), { page: 2, box: '2', width: null });
    await app.script(() => window.nextPage());
    assert.deepEqual(await comicPage(app), { page: 3, box: '3', width: cbzPageWidth(2) });
  });

  it('shows an HTML book without running its script or loading anything from outside', async () => {
    await openPath(app, books['house.html']);
    await waitForOnePage(app, 'house.html');
    await sleep(SETTLE_MS);
    const shown = await app.script(() => ({
      title: state.bookTitle,
      headings: Array.from(document.querySelectorAll('#txt-viewer h1'), (h) => h.textContent),
      canary: window.__canary ?? null,
      location: location.href,
      baseURI: document.baseURI,
      live: Array.from(document.querySelectorAll('#txt-viewer script, #txt-viewer style, #txt-viewer base, #txt-viewer meta'), (e) => e.localName),
      scriptInText: state.fullText.includes('SCRIPT-TEXT') || state.fullText.includes('style.png'),
      endShown: state.fullText.includes('The end of the house.'),
      font: document.querySelector('#txt-viewer > div').style.padding,
    }));
    assert.deepEqual(shown, {
      title: HTML_TITLE, headings: ['The Lantern House'], canary: null, location: APP_URL, baseURI: APP_URL, live: [],
      scriptInText: false, endShown: true, font: '32px',
    });
    assert.deepEqual(listener.connections(), []);
  });

  it('shows a Markdown book converted, with its raw script and script link inert', async () => {
    await openPath(app, books['notes.md']);
    await waitForOnePage(app, 'notes.md');
    await app.script(() => document.querySelector('#txt-viewer a')?.click());
    await sleep(SETTLE_MS);
    const shown = await app.script(() => ({
      frame: document.querySelector('#txt-viewer > div').className,
      heading: document.querySelector('#txt-viewer h1')?.textContent,
      items: document.querySelectorAll('#txt-viewer li').length,
      scripts: document.querySelectorAll('#txt-viewer script').length,
      href: document.querySelector('#txt-viewer a')?.getAttribute('href') ?? null,
      canary: window.__canary ?? null,
      location: location.href,
      fileName: state.fileName,
    }));
    assert.deepEqual(shown, {
      frame: 'markdown-body', heading: 'The Field Notes', items: 2, scripts: 0, href: null, canary: null, location: APP_URL, fileName: 'notes.md',
    });
  });
});
