// Arranging the library in the real program: folders made from the footer, books filed by the
// card's menu, two folders merged by an in-place rename, one deleted, and the folders kept across a
// restart.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, reportFailures, waitForScript } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of library arranging: ${skip}\n`);

const READY_MS = 40_000;
const BOOKS = [
  { id: 'war_txt_1', name: 'war_and_peace.txt', title: 'War and Peace', fileType: 'txt', size: 1, needsReopen: true, addedAt: 3, lastOpened: 3 },
  { id: 'notes_txt_2', name: 'notes.txt', title: 'Notes', fileType: 'txt', size: 2, needsReopen: true, addedAt: 2, lastOpened: 2 },
  { id: 'paper_pdf_3', name: 'paper.pdf', title: 'Paper', fileType: 'pdf', size: 3, needsReopen: true, addedAt: 1, lastOpened: 1 },
];

async function openReader(app) {
  await app.open();
  await app.waitFor(() => window.OrvelNative && typeof window.renderLibrary === 'function'
    && typeof window.libCreateFolder === 'function', READY_MS);
  await app.script(() => window.whenSettingsReady());
}

function waitForToast(app, expected) {
  return waitForScript(app, (text) => document.getElementById('notif').textContent === text, [expected]);
}

// Each section's name and its books' titles.
function sections(app) {
  return app.script(async () => {
    await window.renderLibrary();
    return [...document.querySelectorAll('#lib-content .lib-section')].map((section) => [
      section.querySelector('.lib-section-name').textContent,
      [...section.querySelectorAll('.lib-card-title')].map((node) => node.textContent)]);
  });
}

async function answerInlineInput(app, text) {
  await waitForScript(app, () => document.querySelector('.inline-input-field'), []);
  await app.script((value) => {
    document.querySelector('.inline-input-field').value = value;
    document.querySelector('.inline-input-box .modal-btn-primary').click();
  }, text);
}

// Files a book through its card's context menu.
async function fileByMenu(app, title, folder) {
  await app.script((bookTitle) => {
    const card = [...document.querySelectorAll('.lib-card')].find((node) => node.querySelector('.lib-card-title').textContent === bookTitle);
    card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 40, clientY: 40 }));
  }, title);
  await app.script((name) => [...document.querySelectorAll('.move-to-folder-menu .move-folder-item')]
    .find((item) => item.textContent.trim() === name).click(), folder);
  await waitForToast(app, `Moved to "${folder}"`);
}

function headerButton(app, folder, className) {
  return app.script((name, cls) => [...document.querySelectorAll('.lib-section')]
    .find((section) => section.querySelector('.lib-section-name').textContent === name)
    .querySelector(cls).click(), folder, className);
}

describe('arranging the library', { skip }, () => {
  let app;
  reportFailures(() => app);

  before(async () => {
    app = await launch();
    await openReader(app);
    await app.script(async (books) => {
      for (const book of books) await window.libPut(book);
    }, BOOKS);
    await click(app, '#library-btn');
  });
  after(() => app?.close());

  it('creates folders, files books, merges two by a rename and deletes one, kept after a restart', async () => {
    assert.deepEqual(await sections(app), [
      ['War & Conflict', ['War and Peace']], ['Documents & Research', ['Paper']], ['Uncategorised', ['Notes']]]);

    for (const name of ['Study', 'Later', 'Study']) {
      await click(app, '#lib-btn-new-folder');
      await answerInlineInput(app, name);
      await waitForToast(app, `Folder "${name}" created \u2014 drag books into it or right-click a book`);
    }
    assert.deepEqual(await app.script(() => window.getFolderList()), ['Study', 'Later']);
    assert.deepEqual((await sections(app)).filter(([name]) => name === 'Study' || name === 'Later'), [['Study', []], ['Later', []]]);

    await fileByMenu(app, 'War and Peace', 'Study');
    await fileByMenu(app, 'Notes', 'Later');
    assert.equal((await app.script((id) => window.libGet(id), 'war_txt_1')).folder, 'Study');

    // Renaming "Later" to "Study" merges them; Enter and the blur after it rename once.
    await headerButton(app, 'Later', '.lib-folder-rename');
    await app.script(() => {
      const field = document.querySelector('.lib-folder-rename-input');
      field.value = 'Study';
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      field.blur();
    });
    await waitForToast(app, 'Renamed to "Study"');
    assert.deepEqual(await app.script(() => window.getFolderList()), ['Study']);
    assert.deepEqual((await sections(app)).find(([name]) => name === 'Study'), ['Study', ['War and Peace', 'Notes']]);

    await fileByMenu(app, 'Paper', 'Study');
    await app.script(async () => {
      await window.libPut({ ...(await window.libGet('paper_pdf_3')), folder: 'Kept' });
      window.saveFolderList([...window.getFolderList(), 'Kept']);
    });
    await app.script(() => window.renderLibrary());
    await headerButton(app, 'Study', '.lib-folder-delete');
    await click(app, '.confirm-box .modal-btn-primary');
    await waitForToast(app, 'Folder "Study" deleted');
    assert.deepEqual(await sections(app), [
      ['War & Conflict', ['War and Peace']], ['Kept', ['Paper']], ['Uncategorised', ['Notes']]]);

    const { home } = app;
    await app.close();
    app = await launch({ home });
    await openReader(app);
    assert.deepEqual(await app.script(() => window.getFolderList()), ['Kept']);
    assert.equal((await app.script((id) => window.libGet(id), 'war_txt_1')).folder, null);
    assert.equal((await app.script((id) => window.libGet(id), 'paper_pdf_3')).folder, 'Kept');
  });
});
