// Reading sessions in the real program: a library book reopened at its stored page and read on
// for two pages stores one session that begins at that page; the session running when the window
// is closed is stored too; the sessions are listed after a restart; a book whose file name holds
// quotes gets a title row that opens it by that very name; the pace shows in the status line only
// once there is a figure.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, openTextBook, reportFailures, waitForScript, waitForTextPage } from './lib/page-helpers.js';
import { proseWords } from '../fixtures/text-books.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of reading sessions: ${skip}\n`);

const READY_MS = 40_000;
const LONG_BOOK = 'Long Road.txt';
const QUOTED_BOOK = 'It\'s a "Quoted" Book.txt';
const OTHER_BOOK = 'other.txt';

const READER_NEEDS = { needs: ['loadTXT'], timeoutMs: READY_MS };

// Reopens the library book as the library view reopens it (its file, its id, the first of the pages)
// and turns to each of the others in turn.
async function readLibraryBook(app, id, path, [resumePage, ...turns]) {
  await app.script(async (libraryId, name, page) => {
    const bytes = await window.OrvelNative.readFile(name);
    state._resumePage = page;
    state._pendingLibraryId = libraryId;
    window.loadFile(new File([bytes], name.split('/').pop()));
  }, id, path, resumePage);
  const name = path.split('/').pop();
  await waitForTextPage(app, name, resumePage);
  await waitForScript(app, (libraryId) => state._libId === libraryId, [id], READY_MS);
  for (const page of turns) {
    await click(app, '#txt-viewer .txt-pg-btn:last-of-type');
    await waitForTextPage(app, name, page);
  }
}

const storedSessions = (app, key) => app.script((name) => JSON.parse(localStorage.getItem(`orvel_sess_${name}`) ?? '[]'), key);

describe('reading sessions', { skip }, () => {
  let folder;
  let first;
  let second;
  let libraryId;
  const paths = {};
  const titles = {};
  reportFailures(() => second ?? first);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-sessions-'));
    for (const [name, words] of [[LONG_BOOK, 4800], [QUOTED_BOOK, 700], [OTHER_BOOK, 300]]) {
      paths[name] = join(folder, name);
      // A first line that is a sentence: the title comes from the file name.
      writeFileSync(paths[name], `It began.\n\n${proseWords(words)}\n`);
    }
    first = await launch();
    await openReader(first, READER_NEEDS);
  });
  after(async () => {
    await first?.close();
    await second?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('starts a library book\'s session at the page it resumes at; the resume jump is no turn', async () => {
    await openPath(first, paths[LONG_BOOK]);
    await waitForTextPage(first, LONG_BOOK);
    titles[LONG_BOOK] = await first.script(() => state.bookTitle);
    await first.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
    await first.script(() => window.confirmSave('local'));
    libraryId = await waitForScript(first, () => state._libId, [], READY_MS);

    await readLibraryBook(first, libraryId, paths[LONG_BOOK], [5, 6, 7]);
    await openTextBook(first, paths[OTHER_BOOK]);
    titles[OTHER_BOOK] = await first.script(() => state.bookTitle);

    const [newest] = await storedSessions(first, libraryId);
    assert.deepEqual({ ...newest, date: typeof newest.date }, {
      date: 'number', duration: 0, startPage: 5, endPage: 7, pages: 2, bookTitle: titles[LONG_BOOK],
    });
  });

  it('gives a book named with quotes a title row that opens it by its very name', async () => {
    await openTextBook(first, paths[QUOTED_BOOK]);
    titles[QUOTED_BOOK] = await first.script(() => state.bookTitle);
    await openTextBook(first, paths[OTHER_BOOK]);
    assert.equal((await storedSessions(first, QUOTED_BOOK)).length, 1);
    await first.script(() => {
      window.__opened = [];
      window.openFromLibrary = (key) => window.__opened.push(key);
      return window.loadSessions();
    });
    const rows = await first.script(() => Array.from(document.querySelectorAll('#session-list .session-book'),
      (row) => [row.querySelector('.session-book-title').textContent, row.classList.contains('current'), Boolean(row.querySelector('.session-live-dot'))]));
    assert.deepEqual(rows[0], [titles[OTHER_BOOK], true, true]);
    assert.ok(rows.some(([title, current]) => title === titles[QUOTED_BOOK] && !current), JSON.stringify(rows));
    await first.script(() => {
      const row = Array.from(document.querySelectorAll('#session-list button.session-book'))
        .find((button) => button.textContent.includes('Quoted'));
      // As the reader's click reaches it.
      row.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    });
    assert.deepEqual(await first.script(() => window.__opened), [QUOTED_BOOK]);
  });

  it('collapses and expands the list from its title row', async () => {
    await click(first, '#sessions-section .sidebar-section-title');
    const collapsed = await first.script(() => ({
      section: document.getElementById('sessions-section').classList.contains('collapsed'),
      hidden: document.getElementById('session-list').hidden,
      chevron: document.getElementById('sessions-chevron').style.transform,
    }));
    assert.deepEqual(collapsed, { section: true, hidden: true, chevron: 'rotate(-90deg)' });
    await click(first, '#sessions-section .sidebar-section-title');
    assert.equal(await first.script(() => document.getElementById('session-list').hidden), false);
  });

  it('stores the session running when the window is closed, and lists the stored sessions after a restart', async () => {
    // The long book again, read on from where it was left; the window is then closed from its frame.
    await readLibraryBook(first, libraryId, paths[LONG_BOOK], [7, 8, 9]);
    assert.equal(await first.closeWindowAsUser(), 0);
    await first.close();
    second = await launch({ home: first.home });
    first = null;
    await openReader(second, READER_NEEDS);
    const [closedWith] = await storedSessions(second, libraryId);
    assert.deepEqual({ ...closedWith, date: typeof closedWith.date }, {
      date: 'number', duration: 0, startPage: 7, endPage: 9, pages: 2, bookTitle: titles[LONG_BOOK],
    });
    const shownTitles = await waitForScript(second, () => {
      const shown = Array.from(document.querySelectorAll('#session-list .session-book-title'), (title) => title.textContent);
      return shown.length >= 3 && shown;
    }, [], READY_MS);
    assert.deepEqual(new Set(shownTitles), new Set(Object.values(titles)));
    const lengths = await second.script(() => Array.from(document.querySelectorAll('#session-list .session-length'), (cell) => cell.textContent));
    assert.ok(lengths.includes('0 min \u00b7 p.7'), JSON.stringify(lengths));
  });
});
