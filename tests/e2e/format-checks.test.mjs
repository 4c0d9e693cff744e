// Books of the wider world and hostile ones, in the real program: a FictionBook in windows-1251 and
// one in UTF-16 with verse, and a DOCX whose chapters are of very different lengths, each with its
// chapters in the contents list, a row showing its heading's page; archive entries that inflate
// past what they declare (a comic's page, a DOCX's document, an EPUB's chapter) and XML of nested
// entities (a FictionBook, a DOCX's document, an EPUB's package), refused at once while the page
// goes on answering; a file above the host's read
// cap, named at start-up and dropped, refused in view.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, existsSync, ftruncateSync, mkdtempSync, openSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import {
  openPath, openReader, openTextBook, reportFailures, waitForScript, waitForToastMatching,
} from './lib/page-helpers.js';
import { writeFixtures } from '../fixtures/write-fixtures.mjs';
import { MIB, NESTED_ENTITIES, withBombEntry, withEntryText } from '../fixtures/archive-bombs.mjs';
import { DOCX_BOOK_FIXTURES, DOCX_CHAPTERS, DOCX_CHAPTER_PAGES, makeChapteredDocx } from '../fixtures/docx-books.mjs';
import { makeEpub3 } from '../fixtures/epub.mjs';
import { FB2_BOOK_FIXTURES, VERSE_BOOK } from '../fixtures/fb2-books.mjs';
import { makeComic } from '../fixtures/other-formats.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of book formats and their limits: ${skip}\n`);

const READY_MS = 40_000;
const TOO_LARGE = 'File too large (>200MB). Try a smaller file.';
// Above the host's read cap of 256 MiB, and sparse on disk.
const HOST_CAP_PLUS_ONE = 256 * MIB + 1;
// Each bomb inflates to this, while its directory says a few hundred bytes.
const BOMB_BYTES = 96 * MIB;

const escaped = (text) => text.replace(/[.?()[\]*+^$|\\]/g, '\\$&');

function clearToast(app) {
  return app.script(() => {
    const toast = document.getElementById('notif');
    toast.classList.remove('show');
    toast.textContent = '';
  });
}

// The contents rows as shown, and the text of the page each row shows when clicked.
async function contentsAndPages(app) {
  const rows = await app.script(() => Array.from(document.querySelectorAll('#toc-list .toc-item'), (row) => ({
    label: row.querySelector('.toc-label').textContent, page: Number(row.querySelector('.toc-pg').textContent),
  })));
  const shown = [];
  for (let index = 0; index < rows.length; index += 1) {
    await app.script((at) => document.querySelectorAll('#toc-list .toc-item')[at].click(), index);
    shown.push(await waitForScript(app, (page) => state.currentPage === page
      && document.querySelector('#txt-viewer .txt-pg-nav span')?.textContent.startsWith(`Page ${page} `)
      && document.querySelector('#txt-viewer .txt-page').textContent, [rows[index].page]));
  }
  return { rows, shown };
}

// The page answers a script at once, and a book opens after the refusal.
async function stillAnswers(app, books) {
  assert.equal(await app.script(() => 6 * 7), 42);
  await openTextBook(app, books['garden-utf16.fb2']);
}

describe('book formats and their limits', { skip }, () => {
  let app;
  let folder;
  let books;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-format-checks-'));
    books = await writeFixtures(join(folder, 'books'), {
      ...FB2_BOOK_FIXTURES,
      ...DOCX_BOOK_FIXTURES,
      'bomb.cbz': async () => withBombEntry(await makeComic(), '2.png', { inflated: BOMB_BYTES, declared: 300 }),
      'bomb.docx': async () => withBombEntry(await makeChapteredDocx(), 'word/document.xml', { inflated: BOMB_BYTES, declared: 2000 }),
      'bomb.epub': async () => withBombEntry(await makeEpub3(), 'OEBPS/Text/title.xhtml', { inflated: BOMB_BYTES, declared: 2000 }),
      'entities.epub': async () => withEntryText(await makeEpub3(), 'OEBPS/content.opf', (xml) => xml.replace('?>', `?>${NESTED_ENTITIES}`)),
    });
    books['huge.pdf'] = join(folder, 'huge.pdf');
    const huge = openSync(books['huge.pdf'], 'w');
    ftruncateSync(huge, HOST_CAP_PLUS_ONE);
    closeSync(huge);
    app = await launch({ args: ['--automation', books['huge.pdf']] });
  });
  after(async () => {
    await app?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('refuses in view a file above the host\'s read cap, named at start-up or dropped', async () => {
    await app.open();
    assert.equal(await waitForToastMatching(app, `^${escaped(TOO_LARGE)}$`, READY_MS), TOO_LARGE);
    await openReader(app, { needs: ['loadFB2', 'loadDOCX', 'loadCBZ', 'loadEPUB'] });
    // The page's drop listeners are registered once its settings are in; a drop before that is lost.
    let shown = null;
    for (let attempt = 0; attempt < 10 && !shown; attempt += 1) {
      await clearToast(app);
      await app.script((path) => window.__SHELL__.event.emit('drag-drop', { paths: [path], position: { x: 5, y: 5 } }), books['huge.pdf']);
      shown = await waitForToastMatching(app, `^${escaped(TOO_LARGE)}$`, 2000).catch(() => null);
    }
    assert.equal(shown, TOO_LARGE);
    assert.deepEqual(await app.script(() => [state.fileName, document.getElementById('loading').classList.contains('active')]), ['', false]);
  });

  it('reads a FictionBook in windows-1251 and one in UTF-16: title, verse and epigraph, chapters at their headings\' pages', async () => {
    for (const name of ['garden-1251.fb2', 'garden-utf16.fb2']) {
      await openTextBook(app, books[name]);
      const book = await app.script(() => ({ type: state.fileType, title: state.bookTitle, text: state.fullText }));
      assert.deepEqual([book.type, book.title], ['fb2', VERSE_BOOK.title], name);
      for (const line of [VERSE_BOOK.epigraph, VERSE_BOOK.epigraphAuthor, ...VERSE_BOOK.stanzas.flat(), VERSE_BOOK.cite]) {
        assert.ok(book.text.includes(`${line}\n`), `${name}: ${line}`);
      }
      assert.ok(!book.text.includes('\ufffd'), name);
      const { rows, shown } = await contentsAndPages(app);
      assert.deepEqual(rows.map((row) => row.label), VERSE_BOOK.chapters, name);
      assert.ok(rows[1].page > 1, `${name}: chapter two starts on a later page`);
      rows.forEach((row, index) => assert.ok(shown[index].includes(row.label), `${name}: page ${row.page} shows ${row.label}`));
    }
  });

  it('lists a DOCX\'s chapters at the pages that hold their headings, and a click shows the heading', async () => {
    await openTextBook(app, books['crossings.docx']);
    const { rows, shown } = await contentsAndPages(app);
    assert.deepEqual(rows, DOCX_CHAPTERS.map(([label], index) => ({ label, page: DOCX_CHAPTER_PAGES[index] })));
    rows.forEach((row, index) => assert.ok(shown[index].includes(row.label), `page ${row.page} shows ${row.label}`));
    const chapters = await app.script(() => state.chapterTexts.map(({ title, text }) => [title, text.split('\n')[0]]));
    assert.deepEqual(chapters, DOCX_CHAPTERS.map(([title]) => [title, title]));
  });

  it('refuses a comic page that inflates past its declared size on that page, and the next page opens', async () => {
    await openPath(app, books['bomb.cbz']);
    await waitForScript(app, () => state.fileName === 'bomb.cbz' && state.currentPage === 1
      && document.querySelector('#txt-viewer img')?.complete && !document.getElementById('loading').classList.contains('active'), [], READY_MS);
    await clearToast(app);
    await app.script(() => window.nextPage());
    assert.equal(await waitForToastMatching(app, '^CBZ error: '), 'CBZ error: page 2 is too large');
    assert.deepEqual(await app.script(() => [state.currentPage, document.querySelectorAll('#txt-viewer img').length]), [2, 0]);
    await app.script(() => window.nextPage());
    const third = await waitForScript(app, () => {
      const image = document.querySelector('#txt-viewer img');
      return state.currentPage === 3 && image?.complete && image.naturalWidth;
    }, [], READY_MS);
    assert.ok(third > 0);
  });

  it('refuses a DOCX and an EPUB bomb and an FB2, a DOCX and an EPUB of nested entities at once, answering throughout', async () => {
    const cases = [
      ['bomb.docx', 'DOCX error: the document is too large'],
      ['bomb.epub', 'EPUB error: OEBPS/Text/title.xhtml is too large'],
      ['laughs.fb2', 'FB2 error: The file defines XML entities, which the reader does not expand.'],
      ['entities.docx', 'DOCX error: The file defines XML entities, which the reader does not expand.'],
      ['entities.epub', 'EPUB error: The file defines XML entities, which the reader does not expand.'],
    ];
    for (const [name, message] of cases) {
      await clearToast(app);
      await openPath(app, books[name]);
      // The page answers while the refused book is handled, and the refusal comes well before any
      // time-out of the reader's own.
      assert.equal(await app.script(() => 1 + 1), 2, name);
      assert.equal(await waitForToastMatching(app, `^${escaped(message)}$`, 15_000), message, name);
      await sleep(300);
      assert.deepEqual(await app.script(() => [document.getElementById('loading').classList.contains('active'), state.fullText]), [false, ''], name);
      await stillAnswers(app, books);
    }
  });
});
