// The library view in the real program: two PDFs and an EPUB saved with their bytes, shown from the
// header's button as sections, a flat grid and a list in each sort; a stored book reopening at its
// last page; a stored file that vanished (the record turns location-only, the file is asked for and
// stored again once picked) or that cannot be read (the record stays as it was); a dismissed
// picker; a hostile title; removing, clearing, and a database that refuses both.

import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY } from './lib/harness.js';
import { click, waitForScript } from './lib/page-helpers.js';
import { programWithBooks, saveBookToLibrary, waitForToastText } from './lib/suite-setup.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the library view: ${skip}\n`);

const APP_ID = 'com.mardenkeep.orvel-reader';
const READY_MS = 40_000;
const HOSTILE_TITLE = '"><img src=x onerror=window.__x=1>';
const booksDir = (home) => join(home, '.local/share', APP_ID, 'books');

const READER_NEEDS = { needs: ['loadFile', 'renderLibrary'], engine: true, timeoutMs: READY_MS };

// The library as shown: each section's name, count and titles, or the flat container's titles.
function shownLibrary(app) {
  return app.script(() => {
    const titles = (root) => [...root.querySelectorAll('.lib-card-title, .lib-list-title')].map((node) => node.textContent);
    const content = document.getElementById('lib-content');
    const sections = [...content.querySelectorAll('.lib-section')].map((section) => [
      section.querySelector('.lib-section-name').textContent, section.querySelector('.lib-section-count').textContent, titles(section)]);
    return {
      count: document.getElementById('lib-count').textContent,
      sections,
      flat: sections.length ? null : titles(content),
      cards: content.querySelectorAll('.lib-card').length,
      rows: content.querySelectorAll('.lib-list-item').length,
      empty: document.getElementById('lib-empty').style.display,
    };
  });
}

async function chooseSort(app, value) {
  await app.script(async (sort) => {
    const select = document.getElementById('lib-sort');
    select.value = sort;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
  await app.script(() => window.renderLibrary());
}

function record(app, id) {
  return app.script((recordId) => window.libGet(recordId), id);
}

// The page's file input, clicked as the library asks for a file: the click is recorded and the
// system's chooser is not opened.
function watchFileInput(app) {
  return app.script(() => {
    window.__fileInputClicks = 0;
    document.getElementById('file-input').addEventListener('click', (event) => {
      event.preventDefault();
      window.__fileInputClicks += 1;
    }, { capture: true });
  });
}

// The text of the confirmation the page shows, once it shows one.
function confirmShown(app) {
  return waitForScript(app, () => document.getElementById('confirm-dialog-message')?.textContent, []);
}

describe('the library view', { skip }, () => {
  const run = programWithBooks(READER_NEEDS, { booksFolder: 'orvel-library-view-' });
  before(() => watchFileInput(run.app));
  const ids = {};
  it('counts the saved books on the header\u2019s button', async () => {
    // Set at start-up.
    await waitForScript(run.app, () => document.getElementById('library-btn').title === 'Your library', []);
    ids.seven = await saveBookToLibrary(run.app, run.books['pages-7.pdf']);
    ids.thirty = await saveBookToLibrary(run.app, run.books['pages-30.pdf']);
    ids.epub = await saveBookToLibrary(run.app, run.books['epub3.epub']);
    assert.equal(new Set(Object.values(ids)).size, 3);
    await waitForScript(run.app, () => document.getElementById('library-btn').title === '3 books in library', []);
  });

  it('opens from the header in sections by type group, then flat, as a list, in each sort', async () => {
    await run.app.script((id) => window.libUpdate(id, { lastPage: 15 }), ids.thirty);
    await click(run.app, '#library-btn');
    await waitForScript(run.app, () => document.getElementById('library-modal').classList.contains('open')
      && document.querySelectorAll('#lib-content .lib-card').length === 3, []);
    const titles = await run.app.script((all) => Promise.all(all.map(async (id) => (await window.libGet(id)).title)), [ids.seven, ids.thirty, ids.epub]);
    const [seven, thirty, epub] = titles;
    const grouped = await shownLibrary(run.app);
    assert.equal(grouped.count, '3 books');
    // Opened last first.
    assert.deepEqual(grouped.sections, [['Documents & Research', '2', [thirty, seven]], ['Fiction & Literature', '1', [epub]]]);

    await click(run.app, '#lib-btn-ungrouped');
    await waitForScript(run.app, () => !document.querySelector('#lib-content .lib-section'), []);
    assert.deepEqual((await shownLibrary(run.app)).flat, [epub, thirty, seven]);
    await chooseSort(run.app, 'progress');
    assert.deepEqual((await shownLibrary(run.app)).flat, [thirty, seven, epub]);
    await chooseSort(run.app, 'title');
    assert.deepEqual((await shownLibrary(run.app)).flat, [...titles].sort((a, b) => a.localeCompare(b)));
    await chooseSort(run.app, 'shared');
    assert.deepEqual(await shownLibrary(run.app), { count: '', sections: [], flat: [], cards: 0, rows: 0, empty: 'flex' });

    await chooseSort(run.app, 'recent');
    await click(run.app, '#lib-btn-list');
    await waitForScript(run.app, () => document.querySelectorAll('#lib-content .lib-list-item').length === 3, []);
    const row = await run.app.script((title) => [...document.querySelectorAll('.lib-list-item')]
      .find((item) => item.querySelector('.lib-list-title').textContent === title)
      .querySelector('.lib-list-pct').textContent, thirty);
    assert.equal(row, '50%');
    assert.deepEqual(await run.app.script(() => ['lib-btn-grid', 'lib-btn-list', 'lib-btn-grouped', 'lib-btn-ungrouped']
      .map((id) => document.getElementById(id).classList.contains('active'))), [false, true, false, true]);
    await click(run.app, '#lib-btn-grid');
    await click(run.app, '#lib-btn-grouped');
  });

  it('shows an empty user folder with a count of 0, "Uncategorised" last, and a hostile title as text', async () => {
    await run.app.script(async (title) => {
      window.localStorage.setItem('orvel_folders', JSON.stringify(['Empty shelf']));
      await window.libPut({ id: 'hostile_txt_10', name: 'hostile.txt', title, fileType: 'txt', size: 10, addedAt: 1,
        lastOpened: 0, needsReopen: true, _diskStored: false, cover: 'http://127.0.0.2:9/cover.jpg', customCover: 'http://127.0.0.2:9/c.jpg' });
      await window.renderLibrary();
    }, HOSTILE_TITLE);
    const shown = await shownLibrary(run.app);
    assert.deepEqual(shown.sections.map(([name, count]) => [name, count]),
      [['Documents & Research', '2'], ['Fiction & Literature', '1'], ['Empty shelf', '0'], ['Uncategorised', '1']]);
    const hostile = await run.app.script(() => {
      const card = [...document.querySelectorAll('.lib-card')].find((node) => node.querySelector('.lib-card-title').textContent.includes('onerror'));
      return {
        title: card.querySelector('.lib-card-title').textContent,
        images: card.querySelectorAll('img').length,
        placeholder: Boolean(card.querySelector('.lib-card-cover-placeholder')),
        badge: card.querySelector('.lib-card-storage').textContent,
        time: card.querySelector('.lib-card-time').textContent,
        ran: window.__x ?? null,
        hint: document.querySelector('.lib-folder-empty-hint')?.textContent,
      };
    });
    assert.deepEqual(hostile, { title: HOSTILE_TITLE, images: 0, placeholder: true, badge: '📂 SELECT FILE', time: '', ran: null,
      hint: 'Empty — drag a book here, or right-click a book → Move to folder.' });
  });

  it('puts a grid card\u2019s id into the drag data, and opens the move menu at the pointer on a right click', async () => {
    const outcome = await run.app.script(async (title) => {
      const menus = [];
      window.showMoveToFolderMenu = (...args) => menus.push(args);
      const card = [...document.querySelectorAll('.lib-card')].find((node) => node.querySelector('.lib-card-title').textContent === title);
      const data = new DataTransfer();
      card.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
      const dragging = card.classList.contains('dragging');
      card.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: data }));
      const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 120, clientY: 200 });
      card.dispatchEvent(menu);
      delete window.showMoveToFolderMenu;
      return { bookId: data.getData('bookId'), dragging, after: card.classList.contains('dragging'), menus, systemMenu: !menu.defaultPrevented};
    }, (await record(run.app, ids.seven)).title);
    assert.deepEqual(outcome, { bookId: ids.seven, dragging: true, after: false, menus: [[ids.seven, 120, 200]], systemMenu: false });
  });

  it('files a dropped card under the section\u2019s name, the drop never reaching the window', async () => {
    const outcome = await run.app.script(async (id) => {
      const moved = [];
      window.libMoveBookToFolder = (...args) => moved.push(args);
      let reachedWindow = false;
      const onWindowDrop = () => { reachedWindow = true; };
      window.addEventListener('drop', onWindowDrop);
      const section = [...document.querySelectorAll('.lib-section')].find((node) => node.querySelector('.lib-section-name').textContent === 'Uncategorised');
      const data = new DataTransfer();
      data.setData('bookId', id);
      const target = section.querySelector('.lib-section-header');
      target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }));
      const during = section.classList.contains('folder-drag-target');
      target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
      window.removeEventListener('drop', onWindowDrop);
      delete window.libMoveBookToFolder;
      return { during, after: section.classList.contains('folder-drag-target'), moved, reachedWindow };
    }, ids.seven);
    assert.deepEqual(outcome, { during: true, after: false, moved: [[ids.seven, 'Uncategorised']], reachedWindow: false });
  });

  it('leaves the view to the later of two renders whose reads end out of order', async () => {
    const shown = await run.app.script(async () => {
      const db = await window.getLibraryDb();
      const select = db.select;
      let release;
      // The first read is made at once, before the new record, but its answer is held back until the
      // second render has finished.
      db.select = (...args) => {
        db.select = select;
        const answer = select.apply(db, args);
        return new Promise((resolve) => { release = () => resolve(answer); });
      };
      const first = window.renderLibrary();
      await window.libPut({ id: 'late_txt_5', name: 'late.txt', title: 'Added between the renders', fileType: 'txt', size: 5, needsReopen: true });
      await window.renderLibrary();
      release();
      await first;
      const titles = [...document.querySelectorAll('#lib-content .lib-card-title')].map((node) => node.textContent);
      await window.libDelete('late_txt_5');
      return titles;
    });
    assert.ok(shown.includes('Added between the renders'), JSON.stringify(shown));
  });

  it('closes from its close button, backdrop and "Add book", and reopens a stored book from its card at its last page', async () => {
    await click(run.app, '#lib-close');
    assert.equal(await run.app.script(() => document.getElementById('library-modal').classList.contains('open')), false);
    await click(run.app, '#library-btn');
    await run.app.script(() => document.getElementById('lib-backdrop').click());
    assert.equal(await run.app.script(() => document.getElementById('library-modal').classList.contains('open')), false);
    // "Add book" closes the library and asks for a file through the page's file input.
    const clicks = await run.app.script(() => window.__fileInputClicks);
    await click(run.app, '#library-btn');
    await click(run.app, '.lib-footer .lib-add-btn');
    assert.equal(await run.app.script(() => document.getElementById('library-modal').classList.contains('open')), false);
    await waitForScript(run.app, (before) => window.__fileInputClicks === before + 1, [clicks]);

    await run.app.script((id) => window.libUpdate(id, { lastPage: 4 }), ids.seven);
    await click(run.app, '#library-btn');
    const title = (await record(run.app, ids.seven)).title;
    await waitForScript(run.app, (text) => [...document.querySelectorAll('.lib-card-title')].some((node) => node.textContent === text), [title]);
    await run.app.script((text) => [...document.querySelectorAll('.lib-card')]
      .find((card) => card.querySelector('.lib-card-title').textContent === text).click(), title);
    await waitForScript(run.app, (id) => window.state._libId === id && window.state.currentPage === 4 && window.state.totalPages === 7, [ids.seven], READY_MS);
    assert.equal(await run.app.script(() => document.getElementById('library-modal').classList.contains('open')), false);
  });

  it('keeps a stored book whose file cannot be read, and says why', async () => {
    const stored = join(booksDir(run.app.home), ids.epub);
    const bytes = readFileSync(stored);
    // A folder where the file was: the host finds the name but cannot read it as a book.
    rmSync(stored);
    mkdirSync(stored);
    try {
      await run.app.script((id) => window.openFromLibrary(id), ids.epub);
      await waitForToastText(run.app, /^Could not open: /);
      const kept = await record(run.app, ids.epub);
      assert.deepEqual([kept._diskStored, kept.needsReopen], [true, false]);
      assert.equal(await run.app.script(() => window.state._needsAutoSaveToDisk ?? null), null);
    } finally {
      rmSync(stored, { recursive: true });
      writeFileSync(stored, bytes);
    }
  });

  it('turns a stored book whose file vanished location-only, asks for it, and stores the picked file again', async () => {
    rmSync(join(booksDir(run.app.home), ids.thirty));
    const clicks = await run.app.script(() => window.__fileInputClicks);
    await run.app.script((id) => {
      // Not opened in this run, as after a restart.
      window._sessionFileCache.delete(id);
      return window.openFromLibrary(id);
    }, ids.thirty);
    const title = (await record(run.app, ids.thirty)).title;
    await waitForToastText(run.app, `📂 Select "${title}" from your device to open it`);
    await waitForScript(run.app, (before) => window.__fileInputClicks === before + 1, [clicks]);
    const waiting = await run.app.script(() => [window.state._pendingLibraryId, window.state._pendingResumePage, window.state._needsAutoSaveToDisk]);
    assert.deepEqual(waiting, [ids.thirty, 15, ids.thirty]);
    const located = await record(run.app, ids.thirty);
    assert.deepEqual([located._diskStored, located.needsReopen], [false, true]);

    // The user picks the file.
    await run.app.script(async (path) => {
      const bytes = await window.OrvelNative.readFile(path);
      window.handleFileSelect({ target: { files: [new File([bytes], path.split('/').pop())], value: '' } });
    }, run.books['pages-30.pdf']);
    await waitForToastText(run.app, 'Bytes restored to disk — future opens will skip the picker', READY_MS);
    await waitForScript(run.app, (id) => window.state._libId === id && window.state.currentPage === 15, [ids.thirty], READY_MS);
    // It opened as the library book: not offered for saving, once the look-ups have had time.
    await run.app.script(() => new Promise((resolve) => setTimeout(resolve, 300)));
    assert.equal(await run.app.script(() => document.getElementById('save-prompt').classList.contains('visible')), false);
    const repaired = await record(run.app, ids.thirty);
    assert.deepEqual([repaired._diskStored, repaired.needsReopen], [true, false]);
    assert.deepEqual(readFileSync(join(booksDir(run.app.home), ids.thirty)), readFileSync(run.books['pages-30.pdf']));
  });

  it('forgets the pending book and its repair mark when the picker is dismissed', async () => {
    // A record whose bytes are nowhere: opening it marks it for repair and asks for the file.
    await run.app.script(() => window.libPut({ id: 'nowhere_pdf_9', name: 'nowhere.pdf', title: 'Nowhere', fileType: 'pdf', size: 9, needsReopen: false, _diskStored: false }));
    await run.app.script(() => window.openFromLibrary('nowhere_pdf_9'));
    await waitForToastText(run.app, '📂 Select "Nowhere" from your device to open it');
    assert.deepEqual(await run.app.script(() => [window.state._pendingLibraryId, window.state._needsAutoSaveToDisk]), ['nowhere_pdf_9', 'nowhere_pdf_9']);
    assert.equal((await record(run.app, 'nowhere_pdf_9')).needsReopen, true);
    await run.app.script(() => document.getElementById('file-input').dispatchEvent(new Event('cancel')));
    assert.deepEqual(await run.app.script(() => [window.state._pendingLibraryId, window.state._pendingResumePage, window.state._needsAutoSaveToDisk]), [null, null, null]);
  });

  it('toasts the database\u2019s reason, not success, when it refuses to remove or clear', async () => {
    await run.app.script(async () => (await window.getLibraryDb()).execute(
      "CREATE TRIGGER keep_books BEFORE DELETE ON library BEGIN SELECT RAISE(ABORT, 'the library is kept'); END", []));
    try {
      await run.app.script(() => window.deleteFromLibrary('nowhere_pdf_9'));
      await click(run.app, '#confirm-dialog .modal-btn-primary');
      await waitForToastText(run.app, /^Could not remove the book: .*the library is kept/);
      assert.ok(await record(run.app, 'nowhere_pdf_9'));

      await run.app.script(() => window.clearLibrary());
      await click(run.app, '#confirm-dialog .modal-btn-primary');
      await waitForToastText(run.app, /^Could not clear the library: .*the library is kept/);
      assert.equal((await run.app.script(() => window.libGetAll())).length, 5);
    } finally {
      await run.app.script(async () => (await window.getLibraryDb()).execute('DROP TRIGGER keep_books', []));
    }
  });

  it('removes one book with its stored file, then clears the library', async () => {
    await click(run.app, '#library-btn');
    await waitForScript(run.app, () => document.querySelectorAll('#lib-content .lib-card').length === 5, []);
    await run.app.script((title) => [...document.querySelectorAll('.lib-card')]
      .find((card) => card.querySelector('.lib-card-title').textContent === title).querySelector('.lib-card-del').click(),
    (await record(run.app, ids.seven)).title);
    assert.equal(await confirmShown(run.app), 'Remove this book from your library?');
    await click(run.app, '#confirm-dialog .modal-btn-primary');
    await waitForScript(run.app, () => document.getElementById('library-btn').title === '4 books in library', []);
    assert.equal(await record(run.app, ids.seven), null);
    assert.equal(existsSync(join(booksDir(run.app.home), ids.seven)), false);
    assert.equal((await shownLibrary(run.app)).cards, 4);

    await click(run.app, '.lib-clear-btn');
    assert.equal(await confirmShown(run.app),
      'Remove 4 books from your library? This cannot be undone.\n\nTip: export a .orvel backup first to keep your data.');
    await click(run.app, '#confirm-dialog .modal-btn-primary');
    await waitForToastText(run.app, 'Library cleared — 4 books removed');
    await waitForScript(run.app, () => document.getElementById('library-btn').title === 'Your library', []);
    assert.deepEqual(await run.app.script(() => window.libGetAll()), []);
    assert.deepEqual([existsSync(join(booksDir(run.app.home), ids.thirty)), existsSync(join(booksDir(run.app.home), ids.epub))], [false, false]);
    // Only the empty user folder is left to show.
    assert.deepEqual((await shownLibrary(run.app)).sections, [['Empty shelf', '0', []]]);
    await run.app.script(() => window.clearLibrary());
    await waitForToastText(run.app, 'Library is already empty');
  });
});
