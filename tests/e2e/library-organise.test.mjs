// Arranging the library in the real program: folders made from the footer, books filed by the
// card's menu, two folders merged by an in-place rename, one deleted, and the folders kept across a
// restart; reading statuses set from the pill and filtered; a stored book switched to its location
// (asked first) and back while open; the storage check and its repair.

import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, waitForScript } from './lib/page-helpers.js';
import { programWithBooks } from './lib/suite-setup.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of library arranging: ${skip}\n`);

const READY_MS = 40_000;
const APP_ID = 'com.mardenkeep.orvel-reader';
const booksDir = (home) => join(home, '.local/share', APP_ID, 'books');
const BOOKS = [
  { id: 'war_txt_1', name: 'war_and_peace.txt', title: 'War and Peace', fileType: 'txt', size: 1, needsReopen: true, addedAt: 3, lastOpened: 3 },
  { id: 'notes_txt_2', name: 'notes.txt', title: 'Notes', fileType: 'txt', size: 2, needsReopen: true, addedAt: 2, lastOpened: 2 },
  { id: 'paper_pdf_3', name: 'paper.pdf', title: 'Paper', fileType: 'pdf', size: 3, needsReopen: true, addedAt: 1, lastOpened: 1 },
];

const READER_NEEDS = { needs: ['renderLibrary', 'libCreateFolder'], timeoutMs: READY_MS };

function waitForToast(app, expected) {
  return waitForScript(app, (text) => document.getElementById('notif').textContent === text, [expected]);
}

function shownTitles(app) {
  return app.script(() => [...document.querySelectorAll('#lib-content .lib-card-title')].map((node) => node.textContent).sort());
}

// Clicks a control on a book's card, as the user does. The library may draw its cards again between
// marking the control and clicking it (a cover made late, a record saved), so a vanished mark is set again.
async function clickOnCard(app, title, selector) {
  for (let attempt = 1; ; attempt += 1) {
    await app.script((bookTitle, control) => {
      document.querySelectorAll('[data-e2e-target]').forEach((node) => node.removeAttribute('data-e2e-target'));
      [...document.querySelectorAll('.lib-card')].find((node) => node.querySelector('.lib-card-title').textContent === bookTitle)
        .querySelector(control).dataset.e2eTarget = '1';
    }, title, selector);
    try {
      await click(app, '[data-e2e-target]');
      return;
    } catch (failure) {
      if (attempt === 3 || !/no such element|stale element/.test(failure.message)) throw failure;
    }
  }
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

// The status menu opens once the record is read: waits for the item, then clicks it.
async function chooseFromStatusMenu(app, label) {
  await waitForScript(app, (text) => [...document.querySelectorAll('.lib-status-menu-item')].some((item) => item.textContent.includes(text)), [label]);
  await app.script((text) => [...document.querySelectorAll('.lib-status-menu-item')].find((item) => item.textContent.includes(text)).click(), label);
}

function headerButton(app, folder, className) {
  return app.script((name, cls) => [...document.querySelectorAll('.lib-section')]
    .find((section) => section.querySelector('.lib-section-name').textContent === name)
    .querySelector(cls).click(), folder, className);
}

describe('arranging the library', { skip }, () => {
  const run = programWithBooks(READER_NEEDS, { books: false, records: BOOKS });
  before(() => click(run.app, '#library-btn'));

  it('creates folders, files books, merges two by a rename and deletes one, kept after a restart', async () => {
    assert.deepEqual(await sections(run.app), [
      ['War & Conflict', ['War and Peace']], ['Documents & Research', ['Paper']], ['Uncategorised', ['Notes']]]);

    for (const name of ['Study', 'Later', 'Study']) {
      await click(run.app, '#lib-btn-new-folder');
      await answerInlineInput(run.app, name);
      await waitForToast(run.app, `Folder "${name}" created \u2014 drag books into it or right-click a book`);
    }
    assert.deepEqual(await run.app.script(() => window.getFolderList()), ['Study', 'Later']);
    assert.deepEqual((await sections(run.app)).filter(([name]) => name === 'Study' || name === 'Later'), [['Study', []], ['Later', []]]);

    await fileByMenu(run.app, 'War and Peace', 'Study');
    await fileByMenu(run.app, 'Notes', 'Later');
    assert.equal((await run.app.script((id) => window.libGet(id), 'war_txt_1')).folder, 'Study');

    // Renaming "Later" to "Study" merges them; Enter and the blur after it rename once.
    await headerButton(run.app, 'Later', '.lib-folder-rename-btn');
    await run.app.script(() => {
      const field = document.querySelector('.lib-folder-rename-input');
      field.value = 'Study';
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      field.blur();
    });
    await waitForToast(run.app, 'Renamed to "Study"');
    assert.deepEqual(await run.app.script(() => window.getFolderList()), ['Study']);
    assert.deepEqual((await sections(run.app)).find(([name]) => name === 'Study'), ['Study', ['War and Peace', 'Notes']]);

    await fileByMenu(run.app, 'Paper', 'Study');
    await run.app.script(async () => {
      await window.libPut({ ...(await window.libGet('paper_pdf_3')), folder: 'Kept' });
      window.saveFolderList([...window.getFolderList(), 'Kept']);
    });
    await run.app.script(() => window.renderLibrary());
    await headerButton(run.app, 'Study', '.lib-folder-delete-btn');
    await waitForScript(run.app, () => document.querySelector('.confirm-box .modal-btn-primary'), []);
    await click(run.app, '.confirm-box .modal-btn-primary');
    await waitForToast(run.app, 'Folder "Study" deleted');
    assert.deepEqual(await sections(run.app), [
      ['War & Conflict', ['War and Peace']], ['Kept', ['Paper']], ['Uncategorised', ['Notes']]]);

    const { home } = run.app;
    await run.app.close();
    run.app = await launch({ home });
    await openReader(run.app, READER_NEEDS);
    assert.deepEqual(await run.app.script(() => window.getFolderList()), ['Kept']);
    assert.equal((await run.app.script((id) => window.libGet(id), 'war_txt_1')).folder, null);
    assert.equal((await run.app.script((id) => window.libGet(id), 'paper_pdf_3')).folder, 'Kept');
  });

  it('renames a folder by a double click on its name, which tells so', async () => {
    await click(run.app, '#library-btn');
    const name = '.lib-section-user-folder .lib-section-name';
    await waitForScript(run.app, (selector) => document.querySelector(selector)?.textContent === 'Kept', [name]);
    assert.deepEqual(await run.app.script((selector) => {
      const node = document.querySelector(selector);
      return [node.hasAttribute('data-renameable'), node.title, node.nextElementSibling.className, node.nextElementSibling.textContent,
        node.closest('.lib-section').querySelector('.lib-folder-rename-btn').title];
    }, name), [true, 'Double-click to rename', 'lib-folder-rename-hint', 'double-click to rename', 'Rename folder (or double-click name)']);
    // The double click as the page receives it: a pointer's two clicks under a loaded machine may come
    // further apart than the desktop's double-click time.
    await run.app.script((selector) => document.querySelector(selector).dispatchEvent(new MouseEvent('dblclick', { bubbles: true })), name);
    await waitForScript(run.app, () => document.activeElement?.classList.contains('lib-folder-rename-input'), []);
    await run.app.script(() => { document.querySelector('.lib-folder-rename-input').value = ''; });
    await run.app.session.sendKeys(await run.app.session.findElement('.lib-folder-rename-input'), 'Archive\uE007');
    await waitForToast(run.app, 'Renamed to "Archive"');
    assert.deepEqual(await run.app.script(() => window.getFolderList()), ['Archive']);
    assert.equal(await run.app.script(() => document.querySelector('.lib-section-user-folder').classList.contains('collapsed')), false);
    assert.equal((await run.app.script((id) => window.libGet(id), 'paper_pdf_3')).folder, 'Archive');
    await run.app.script(() => window.toggleLibrary());
  });

  it('adds subjects from the picker, filters by one, and removes it from every book in the manager', async () => {
    await run.app.script(() => window.putCachedText('notes_txt_2', 'A poem, then a sonnet in verse with a rhyme.'));
    await click(run.app, '#library-btn');
    await run.app.script(() => window.setLibGrouped(false));
    await waitForScript(run.app, () => document.querySelectorAll('.lib-card').length === 3, []);
    await clickOnCard(run.app, 'Notes', '.lib-subject-add');
    await waitForScript(run.app, () => document.activeElement?.id === 'subject-search', []);
    const picker = await run.app.script(() => ({
      footer: document.querySelector('.subject-picker-footer').textContent,
      recommended: [...document.querySelectorAll('.subject-chip.recommended')].map((node) => node.textContent),
    }));
    assert.equal(picker.footer, '5 slots remaining \u00b7 Click to add \u00b7 Enter to add custom');
    assert.equal(picker.recommended[0], '\u2726 Poetry & Verse');
    await run.app.script(() => [...document.querySelectorAll('.subject-chip')].find((node) => node.textContent === '\u2726 Poetry & Verse').click());
    await waitForToast(run.app, 'Subject "Poetry & Verse" added');

    await clickOnCard(run.app, 'Paper', '.lib-subject-add');
    await waitForScript(run.app, () => document.activeElement?.id === 'subject-search', []);
    await run.app.script(() => {
      const field = document.getElementById('subject-search');
      field.value = '<b>Mine</b>';
      field.dispatchEvent(new Event('input'));
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    await waitForToast(run.app, 'Subject "<b>Mine</b>" added');
    assert.deepEqual(await run.app.script(() => window.getSubjectList()), ['Poetry & Verse', '<b>Mine</b>']);

    await clickOnCard(run.app, 'Paper', '.lib-subject-chip');
    await waitForScript(run.app, () => document.querySelectorAll('.lib-card').length === 1, []);
    assert.deepEqual(await shownTitles(run.app), ['Paper']);
    assert.deepEqual(await run.app.script(() => [document.getElementById('lib-filter-bar').classList.contains('visible'),
      [...document.querySelectorAll('.lib-filter-chip')].map((node) => [node.textContent, node.classList.contains('active')])]),
    [true, [['All books', false], ['Poetry & Verse', false], ['<b>Mine</b>', true]]]);
    assert.equal(await run.app.script(() => document.querySelector('#lib-filter-bar b')), null);

    await run.app.script(() => window.openSubjectManager());
    await waitForScript(run.app, () => document.querySelectorAll('.subject-mgr-chip').length === 2, []);
    assert.deepEqual(await run.app.script(() => [...document.querySelectorAll('.subject-mgr-chip')].map((node) => node.textContent)),
      ['Poetry & Verse\u00d71\u2715', '<b>Mine</b>\u00d71\u2715']);
    await run.app.script(() => [...document.querySelectorAll('.subject-mgr-chip')].find((node) => node.textContent.startsWith('<b>')).querySelector('.chip-del').click());
    await waitForScript(run.app, () => document.querySelectorAll('.subject-mgr-chip').length === 1, []);
    assert.deepEqual((await run.app.script(() => window.libGet('paper_pdf_3'))).subjects, []);
    assert.equal(await run.app.script(() => window._activeSubjectFilter), null);
    await waitForScript(run.app, () => document.querySelectorAll('.lib-card').length === 3, []);
    await run.app.script(() => window.openSubjectManager());
    assert.equal(await run.app.script(() => document.getElementById('subject-manager-modal')), null);
  });
});

describe('reading statuses and storage', { skip }, () => {
  const run = programWithBooks(READER_NEEDS, { booksFolder: 'orvel-library-organise-' });

  it('tags a book from its pill and filters by status', async () => {
    await run.app.script(async (books) => {
      for (const book of books) await window.libPut(book);
    }, BOOKS);
    await click(run.app, '#library-btn');
    await run.app.script(() => window.setLibGrouped(false));
    await waitForScript(run.app, () => document.querySelectorAll('.lib-card').length === 3, []);
    assert.equal(await run.app.script(() => [...document.querySelectorAll('.lib-card')]
      .find((node) => node.querySelector('.lib-card-title').textContent === 'Notes').querySelector('.lib-status-pill').textContent), '+ Tag');

    await clickOnCard(run.app, 'Notes', '.lib-status-pill');
    await chooseFromStatusMenu(run.app, 'Reading');
    await waitForToast(run.app, 'Tagged: Reading');
    await waitForScript(run.app, () => [...document.querySelectorAll('.lib-status-pill')].some((pill) => pill.textContent === '\ud83d\udcd6 Reading'), []);
    assert.equal((await run.app.script(() => window.libGet('notes_txt_2'))).readStatus, 'reading');

    await run.app.script(() => window.libUpdate('paper_pdf_3', { readStatus: 'want' }));
    await click(run.app, '#lib-status-fbtn-want');
    await waitForScript(run.app, () => document.querySelectorAll('.lib-card').length === 1, []);
    assert.deepEqual(await shownTitles(run.app), ['Paper']);
    await clickOnCard(run.app, 'Paper', '.lib-status-pill');
    await chooseFromStatusMenu(run.app, 'No tag');
    await waitForToast(run.app, 'Tag removed');
    await waitForScript(run.app, () => document.querySelectorAll('.lib-card').length === 0, []);
    await click(run.app, '#lib-status-fbtn-all');
    await waitForScript(run.app, () => document.querySelectorAll('.lib-card').length === 3, []);
  });

  it('asks before removing the stored copy, stores the open book again, and refuses a closed one', async () => {
    await run.app.script(() => window.closeLibrary());
    await openPath(run.app, run.books['pages-7.pdf']);
    await run.app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible') && window.state.totalPages > 0, READY_MS);
    await click(run.app, '#save-btn-local');
    await waitForToast(run.app, 'Saved to browser \u2713');
    const id = await run.app.script(() => window.state._libId);
    const title = (await run.app.script((bookId) => window.libGet(bookId), id)).title;
    const stored = join(booksDir(run.app.home), id);
    assert.equal(existsSync(stored), true);

    await click(run.app, '#library-btn');
    await waitForScript(run.app, () => document.querySelectorAll('.lib-card').length === 4, []);
    await clickOnCard(run.app, title, '.lib-store-locate');
    await waitForScript(run.app, () => document.getElementById('confirm-dialog-message')?.textContent, []);
    assert.equal(await run.app.script(() => document.getElementById('confirm-dialog-message').textContent),
      'Remove the stored copy of this book? Only its record stays in the library, and you will need the original file to open it again.');
    assert.equal(await run.app.script(() => document.querySelector('.confirm-box .modal-btn-primary').textContent), 'Remove copy');
    await click(run.app, '.confirm-box .modal-btn-secondary');
    assert.equal(existsSync(stored), true);
    assert.equal((await run.app.script((bookId) => window.libGet(bookId), id))._diskStored, true);

    await clickOnCard(run.app, title, '.lib-store-locate');
    await waitForScript(run.app, () => document.querySelector('.confirm-box .modal-btn-primary'), []);
    await click(run.app, '.confirm-box .modal-btn-primary');
    await waitForToast(run.app, 'File data removed \u2014 location saved');
    assert.equal(existsSync(stored), false);
    assert.deepEqual(await run.app.script(async (bookId) => {
      const { needsReopen, _diskStored } = await window.libGet(bookId);
      return [needsReopen, _diskStored];
    }, id), [true, false]);

    // The book is still open: its bytes go back to the host.
    await run.app.script(() => window.renderLibrary());
    await clickOnCard(run.app, title, '.lib-store-local');
    await waitForToast(run.app, 'File stored locally \u2713');
    assert.equal(existsSync(stored), true);

    await clickOnCard(run.app, 'Notes', '.lib-store-local');
    await waitForToast(run.app, 'Open this book first, then switch to File storage');
    assert.equal((await run.app.script(() => window.libGet('notes_txt_2'))).needsReopen, true);
  });

  it('makes a picked image a 200 × 280 cover, refuses a broken one, and removes a custom cover', async () => {
    const made = await run.app.script(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 400;
      canvas.height = 300;
      const context = canvas.getContext('2d');
      context.fillStyle = '#f00';
      context.fillRect(0, 0, 400, 300);
      context.fillStyle = '#00f';
      context.fillRect(93, 0, 214, 300);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      const cover = await window._resizeImageFileToCover(new File([blob], 'wide.png', { type: 'image/png' }));
      const image = new Image();
      image.src = cover;
      await image.decode();
      const probe = document.createElement('canvas');
      probe.width = 200;
      probe.height = 280;
      probe.getContext('2d').drawImage(image, 0, 0);
      const [r, g, b] = probe.getContext('2d').getImageData(2, 140, 1, 1).data;
      const broken = await window._resizeImageFileToCover(new File(['not an image'], 'x.png', { type: 'image/png' }))
        .then(() => 'decoded', (failure) => failure.message);
      return { prefix: cover.slice(0, 23), size: [image.naturalWidth, image.naturalHeight], edgeBlue: b > 200 && r < 60 && g < 60, broken };
    });
    // The red edges are cut off: the cover's left edge is the blue middle.
    assert.deepEqual(made, { prefix: 'data:image/jpeg;base64,', size: [200, 280], edgeBlue: true, broken: 'image load failed' });

    await run.app.script(() => window.libUpdate('notes_txt_2', { customCover: 'data:image/jpeg;base64,AAAA' }));
    await run.app.script(() => window.libEditCustomCover('notes_txt_2'));
    await waitForScript(run.app, () => document.querySelector('.confirm-box .modal-btn-primary'), []);
    assert.equal(await run.app.script(() => document.querySelector('.confirm-box .modal-btn-primary').textContent), 'Remove');
    await click(run.app, '.confirm-box .modal-btn-primary');
    await waitForToast(run.app, 'Custom cover removed');
    assert.equal((await run.app.script(() => window.libGet('notes_txt_2'))).customCover ?? null, null);

    await run.app.script(() => window.setCoverMode('real'));
    assert.deepEqual(await run.app.script(() => [window._coverMode, localStorage.getItem('orvel_cover_mode')]), ['real', 'real']);
    await run.app.script(() => window.setCoverMode('art'));
  });

  it('checks the library and resets a record marked stored without bytes', async () => {
    await run.app.script(() => window.libPut({ id: 'broken_pdf_9', name: 'broken.pdf', title: 'Broken', fileType: 'pdf', size: 9, needsReopen: false, _diskStored: false }));
    await run.app.script(() => window.diagLibrary());
    await waitForToast(run.app, 'Library: 5 books \u2014 1 stored in browser, 3 location-only, 1 corrupt');
    await waitForScript(run.app, () => document.querySelector('.confirm-box .modal-btn-primary')?.textContent === 'Fix now', []);
    await click(run.app, '.confirm-box .modal-btn-primary');
    await waitForToast(run.app, 'Fixed \u2014 books reset to location mode');
    assert.equal((await run.app.script(() => window.libGet('broken_pdf_9'))).needsReopen, true);
  });
});
