// Open-book tabs and reading mode in the real program: tabs follow loads, a library id found after
// the load re-keys its tab, closing the open book's tab opens its neighbour or leaves the drop zone,
// only library tabs outlive a restart; reading mode hides the chrome, the book frames' Escape
// message leaves it, a library tab of its strip leaves it before opening the book.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, openTextBook, reportFailures, waitForScript, waitForTextPage, waitForToastMatching } from './lib/page-helpers.js';
import { proseWords } from '../fixtures/text-books.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of tabs and reading mode: ${skip}\n`);

const READY_MS = 40_000;
const BOOKS = ['alpha.txt', 'bravo.txt', 'charlie.txt'];

const READER_NEEDS = { needs: ['loadTXT'], timeoutMs: READY_MS };

// The strip's tabs as [type, name, active], and whether the strip shows.
const tabStrip = (app) => app.script(() => ({
  shown: getComputedStyle(document.getElementById('tab-strip')).display !== 'none',
  tabs: Array.from(document.querySelectorAll('#tab-strip .qv-tab'), (tab) => [
    tab.querySelector('.qv-tab-type').textContent, tab.querySelector('.qv-tab-name').textContent, tab.classList.contains('active')]),
}));

// A click in the page itself: the close marks and the strip's tabs can lie under the fading toast
// or move while the strip scrolls; their own click handlers are what is tested.
const pressInPage = (app, selector) => app.script((path) => document.querySelector(path).click(), selector);

const waitForActiveTab = (app, name) => waitForScript(app, (shown) => document.querySelector('#tab-strip .qv-tab.active .qv-tab-name')?.textContent === shown, [name], READY_MS);

describe('open-book tabs and reading mode', { skip }, () => {
  let folder;
  let first;
  let second;
  const paths = {};
  reportFailures(() => second ?? first);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-tabs-'));
    for (const [index, name] of BOOKS.entries()) {
      paths[name] = join(folder, name);
      writeFileSync(paths[name], `It began.\n\n${proseWords(400 + index * 50)}\n`);
    }
    first = await launch();
    await openReader(first, READER_NEEDS);
  });
  after(async () => {
    await first?.close();
    await second?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('shows a tab per book from the second one on; a book saved after its load keeps one tab', async () => {
    await openPath(first, paths['alpha.txt']);
    await waitForTextPage(first, 'alpha.txt');
    assert.equal((await tabStrip(first)).shown, false, 'one book: no strip');
    await first.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
    await first.script(() => window.confirmSave('local'));
    await first.waitFor(() => Boolean(state._libId), READY_MS);
    await openTextBook(first, paths['bravo.txt']);
    assert.deepEqual(await tabStrip(first), { shown: true, tabs: [['TXT', 'Alpha', false], ['TXT', 'Bravo', true]] });
    const stored = await first.script(() => JSON.parse(localStorage.getItem('orvel_open_tabs')).map((tab) => tab.id));
    assert.deepEqual(stored, ['alpha_txt_' + stored[0].split('_').pop(), 'bravo_txt_' + stored[1].split('_').pop()]);
    assert.equal(await first.script(() => window._sessionFileCache.has(JSON.parse(localStorage.getItem('orvel_open_tabs'))[0].id)), true);
    await openTextBook(first, paths['charlie.txt']);
    await openPath(first, paths['alpha.txt']);
    await waitForTextPage(first, 'alpha.txt');
    assert.deepEqual((await tabStrip(first)).tabs.map(([, name, active]) => [name, active]),
      [['Alpha', true], ['Bravo', false], ['Charlie', false]], 'the library book opened again keeps its tab and place');
  });

  it('closing the open middle tab of three opens its right neighbour', async () => {
    await click(first, '#tab-strip .qv-tab:nth-child(2)');
    await waitForTextPage(first, 'bravo.txt');
    await waitForActiveTab(first, 'Bravo');
    await pressInPage(first, '#tab-strip .qv-tab:nth-child(2) .qv-tab-close');
    await waitForTextPage(first, 'charlie.txt');
    await waitForActiveTab(first, 'Charlie');
    assert.deepEqual((await tabStrip(first)).tabs.map(([, name]) => name), ['Alpha', 'Charlie']);
  });

  it('reading mode hides the chrome and its strip lists the book and the library; Escape from a book frame leaves', async () => {
    await first.script(() => window.toggleReadingMode());
    const shown = await waitForScript(first, () => document.querySelector('#reading-strip .rs-library') && {
      hidden: ['header', 'toolbar', 'statusbar', 'sidebar', 'panel'].filter((id) => getComputedStyle(document.getElementById(id)).display === 'none'),
      bar: getComputedStyle(document.getElementById('reading-bar')).display,
      floating: getComputedStyle(document.getElementById('exit-read-btn')).display,
      strip: Array.from(document.querySelectorAll('#reading-strip > *'), (node) => `${node.className}:${node.firstElementChild?.className ?? ''}:${node.textContent}`),
    }, [], READY_MS);
    assert.deepEqual(shown.hidden, ['header', 'toolbar', 'statusbar', 'sidebar', 'panel']);
    assert.equal(shown.bar, 'flex');
    assert.equal(shown.floating, 'none', 'the floating exit gives way to the bar');
    assert.deepEqual(shown.strip, ['rs-tab rs-book active:rs-thumb-placeholder:\ud83d\udcd6Charlie', 'rs-divider::', 'rs-label::Library', 'rs-tab rs-library:rs-thumb:Alpha']);

    // A message from the page's own scripts in another shape, and the Escape of a frame, as the book frames post it.
    await first.script(() => window.postMessage('Escape', '/'));
    await first.script(() => window.postMessage({ type: 'keydown', key: 'Enter' }, '/'));
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await first.script(() => state.readingMode), true);
    await first.script(() => window.postMessage({ type: 'keydown', key: 'Escape' }, '/'));
    await first.waitFor(() => !state.readingMode && !document.body.classList.contains('reading-mode'), READY_MS);
    assert.equal(await first.script(() => document.getElementById('reading-strip').children.length), 0);
  });

  it('a library tab of the strip leaves reading mode, then opens the book; entering during a load gives one strip', async () => {
    await first.script(() => window.toggleReadingMode());
    await waitForScript(first, () => document.querySelector('#reading-strip .rs-library'), [], READY_MS);
    await pressInPage(first, '#reading-strip .rs-library');
    assert.equal(await first.script(() => state.readingMode), false);
    await waitForTextPage(first, 'alpha.txt');
    await waitForActiveTab(first, 'Alpha');

    await openPath(first, paths['charlie.txt']);
    await first.script(() => window.toggleReadingMode());
    await waitForTextPage(first, 'charlie.txt');
    await new Promise((r) => setTimeout(r, 1000));
    const books = await first.script(() => Array.from(document.querySelectorAll('#reading-strip .rs-book'), (tab) => tab.textContent));
    assert.deepEqual(books, ['\ud83d\udcd6Charlie']);
    await first.script(() => window.toggleReadingMode());
  });

  it('closing the open tab whose neighbour cannot reopen drops both and leaves the drop zone', async () => {
    // Charlie is open; Alpha's library record goes, and with it the only way back to that book but this run's file.
    await first.script(async () => {
      const alpha = JSON.parse(localStorage.getItem('orvel_open_tabs'))[0].id;
      window._sessionFileCache.delete(alpha);
      await window.libDelete(alpha);
    });
    await pressInPage(first, '#tab-strip .qv-tab.active .qv-tab-close');
    await waitForToastMatching(first, '^Could not reopen this tab');
    const after = await waitForScript(first, () => !document.getElementById('drop-zone').classList.contains('hidden') && {
      fileName: state.fileName, title: document.getElementById('book-title').textContent, tabs: JSON.parse(localStorage.getItem('orvel_open_tabs')),
    }, [], READY_MS);
    assert.deepEqual(after, { fileName: '', title: 'Drop a book to begin', tabs: [] });
    assert.equal((await tabStrip(first)).shown, false);
  });

  it('keeps only the library tabs after a restart, none active', async () => {
    await openPath(first, paths['bravo.txt']);
    await waitForTextPage(first, 'bravo.txt');
    await first.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
    await first.script(() => window.confirmSave('local'));
    await first.waitFor(() => Boolean(state._libId), READY_MS);
    await openTextBook(first, paths['charlie.txt']);
    assert.deepEqual((await tabStrip(first)).tabs.map(([, name]) => name), ['Bravo', 'Charlie']);
    await first.close();
    second = await launch({ home: first.home });
    first = null;
    await openReader(second, READER_NEEDS);
    const stored = await waitForScript(second, () => {
      const tabs = JSON.parse(localStorage.getItem('orvel_open_tabs') ?? '[]');
      return tabs.length === 1 && tabs;
    }, [], READY_MS);
    assert.equal(stored[0].title, 'Bravo');
    assert.deepEqual(await tabStrip(second), { shown: false, tabs: [] });
  });
});
