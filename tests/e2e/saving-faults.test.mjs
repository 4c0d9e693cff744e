// What the reader made survives the faults that end a run or a write: the program killed (SIGKILL, as
// a power cut ends it) right after a highlight or a deletion reached the store file, while WebKit
// has not yet written its local storage to disk; and the data folder on a full disk, where every
// failed save is said, nothing failed is confirmed (a backup restored there included), and what was
// not said to have failed is there once space is freed and the program started again.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { chooseBackup, openReader, openTextBook, reportFailures, waitForScript, waitForToastMatching } from './lib/page-helpers.js';
import { proseWords } from '../fixtures/text-books.mjs';

const APP_ID = 'com.mardenkeep.orvel-reader';
const READY_MS = 40_000;
const READER_NEEDS = { needs: ['loadTXT', 'highlight', 'deleteHighlight', 'addBookmark'], timeoutMs: READY_MS };
const BOOK = 'Durable Words.txt';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of saving under faults: ${skip}\n`);

const storeFileOf = (home) => join(home, '.local/share', APP_ID, 'orvel-settings.json');

// The list stored under `key` in the store file, or null while the file cannot be read.
function storedList(home, key) {
  try {
    return JSON.parse(JSON.parse(readFileSync(storeFileOf(home), 'utf8'))[key] ?? '[]');
  } catch {
    return null;
  }
}

async function waitForStored(home, key, accept, timeoutMs = 10_000) {
  const giveUp = Date.now() + timeoutMs;
  for (;;) {
    const list = storedList(home, key);
    if (list && accept(list)) return list;
    if (Date.now() > giveUp) throw new Error(`the store file never held the expected ${key}: ${JSON.stringify(list)}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Ends the whole run at once, web view processes and all, as a power cut would.
async function killEverything(app) {
  app.killNow();
  await app.close();
}

async function startAgain(home) {
  const app = await launch({ home });
  await openReader(app, READER_NEEDS);
  return app;
}

// Selects six words of the open text page, at word `from` of its last stretch of text outside any
// mark, and marks them with the toolbar's teal button, as the reader does; answers the record's text.
async function highlightPassage(app, from) {
  const text = await app.script((start) => {
    const viewer = document.getElementById('txt-viewer');
    const walker = document.createTreeWalker(viewer, NodeFilter.SHOW_TEXT);
    let found = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const words = [...node.data.matchAll(/\S+/g)];
      if (words.length >= start + 6 && !node.parentElement.closest('mark')) found = { node, words };
    }
    if (!found) return null;
    const { node, words } = found;
    const range = document.createRange();
    range.setStart(node, words[start].index);
    const last = words[start + 5];
    range.setEnd(node, last.index + last[0].length);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    viewer.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    return range.toString();
  }, from);
  assert.ok(text, 'the page holds no passage that long');
  // The toolbar's button, which may lie outside the window for a passage far down the page.
  await waitForScript(app, () => document.getElementById('sel-toolbar').classList.contains('visible'), []);
  await app.script(() => document.querySelector('#sel-toolbar .sel-btn[data-color="teal"]').click());
  await waitForScript(app, (passage) => state.highlights.some((h) => h.text === passage), [text]);
  await waitForScript(app, () => document.getElementById('tag-prompt').classList.contains('open'), []);
  await app.script(() => window.dismissTagPrompt());
  return text;
}

async function addBookmark(app, label) {
  await app.script(() => window.addBookmark());
  await waitForScript(app, () => Boolean(document.querySelector('#inline-input-dialog input')), []);
  await app.session.sendKeys(await app.session.findElement('#inline-input-dialog input'), `${label}\uE007`);
  await waitForScript(app, () => !document.getElementById('inline-input-dialog'), []);
}

const highlightTexts = (app) => app.script(() => state.highlights.map((h) => h.text));

describe('annotations when the program is killed right after a change', { skip }, () => {
  let folder;
  let app;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-kill-'));
    writeFileSync(join(folder, BOOK), `It began.\n\n${proseWords(1200)}\n`);
    app = await launch();
    await openReader(app, READER_NEEDS);
  });
  after(async () => {
    await app?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('keeps a highlight that reached the store file, and keeps a deleted one deleted', async () => {
    await openTextBook(app, join(folder, BOOK));
    const first = await highlightPassage(app, 2);
    // Killed once the store file holds the highlight: local storage commits half a second later.
    await waitForStored(app.home, 'orvel_highlights', (list) => list.some((h) => h.text === first));
    const home = app.home;
    await killEverything(app);

    app = await startAgain(home);
    assert.deepEqual(await highlightTexts(app), [first]);
    const id = await app.script(() => state.highlights[0].id);
    await app.script((record) => window.deleteHighlight(record), id);
    await waitForStored(home, 'orvel_highlights', (list) => list.length === 0);
    await killEverything(app);

    app = await startAgain(home);
    assert.deepEqual(await highlightTexts(app), []);
    // And both copies agree again: a later start does not bring the record back either.
    assert.deepEqual(JSON.parse(await app.script(() => localStorage.getItem('orvel_highlights'))), []);
  });
});

// A tmpfs of its own for the data folder needs the right to mount.
function mountSmallDisk(where, size) {
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0700`, 'tmpfs', where], { stdio: 'pipe' });
    return null;
  } catch (failure) {
    return `a small disk cannot be mounted here (${String(failure.stderr ?? failure.message).trim()}); run as root to test a full disk`;
  }
}

// Fills the disk to its last byte; answers the filler's path.
function fillDisk(folder) {
  const filler = join(folder, 'filler');
  const fd = openSync(filler, 'w');
  try {
    for (const size of [1 << 20, 1 << 16, 4096, 512, 1]) {
      const chunk = Buffer.alloc(size);
      for (;;) {
        try {
          writeSync(fd, chunk);
        } catch (failure) {
          if (failure.code !== 'ENOSPC') throw failure;
          break;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
  return filler;
}

describe('annotations when the data folder\'s disk is full', { skip }, () => {
  let folder;
  let home;
  let mounted = false;
  let app;
  reportFailures(() => app);

  before(async (t) => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-full-'));
    writeFileSync(join(folder, BOOK), `It began.\n\n${proseWords(1200)}\n`);
    home = mkdtempSync(join(tmpdir(), 'orvel-full-home-'));
    for (const dir of ['.local/share', '.local/state', '.config', '.cache', 'e2e']) mkdirSync(join(home, dir), { recursive: true });
    mkdirSync(join(home, 'runtime'), { mode: 0o700 });
    const cannot = mountSmallDisk(join(home, '.local/share'), '8m');
    if (cannot) {
      process.stderr.write(`SKIPPING the full-disk test: ${cannot}\n`);
      t.skip(cannot);
      return;
    }
    mounted = true;
  });
  after(async () => {
    await app?.close();
    if (mounted) execFileSync('umount', [join(home, '.local/share')]);
    rmSync(folder, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  });

  it('says every failed save, confirms none of them, and loses nothing it did not say', async (t) => {
    if (!mounted) return t.skip('no small disk');
    app = await startAgain(home);
    await openTextBook(app, join(folder, BOOK));
    const saved = await highlightPassage(app, 2);
    await waitForToastMatching(app, '^Highlighted: ');
    const dataFolder = join(home, '.local/share');
    const filler = fillDisk(dataFolder);

    const unsaved = await highlightPassage(app, 2);
    const said = await waitForToastMatching(app, '^Could not save your highlights: ');
    assert.match(said, /no space left on device/);
    await addBookmark(app, 'While full');
    await waitForToastMatching(app, '^Could not save your bookmarks: no space left on device');
    // Shown all the same: the records stay in the lists, to be written whole again.
    assert.deepEqual(await highlightTexts(app), [saved, unsaved]);
    assert.deepEqual(storedList(home, 'orvel_highlights').map((h) => h.text), [saved]);

    rmSync(filler);
    const later = await highlightPassage(app, 2);
    await waitForToastMatching(app, '^Highlighted: ');
    await waitForStored(home, 'orvel_highlights', (list) => list.length === 3);
    await killEverything(app);

    app = await startAgain(home);
    assert.deepEqual(await highlightTexts(app), [saved, unsaved, later]);
    assert.deepEqual(await app.script(() => state.bookmarks.map((b) => b.label)), ['While full']);
  });

  it('restores a backup on the full disk as "Restored with errors", naming what was not stored', async (t) => {
    if (!mounted) return t.skip('no small disk');
    const filler = fillDisk(join(home, '.local/share'));
    try {
      await app.script(() => window.openOrvelBackup());
      await chooseBackup(app, JSON.stringify({
        _orvel: true, version: 3, highlights: [{ id: 'from-backup', text: 'words from the backup', page: 1 }], allTags: ['restored-tag'],
      }));
      const status = await waitForScript(app, () => {
        const text = document.getElementById('backup-status').textContent;
        return /Restored|failed/.test(text) && text;
      }, [], READY_MS);
      assert.match(status, /^Restored with errors \(2 not stored — Could not save your highlights: no space left on device, so the 1 highlights of the backup were not added; the labels, tags, settings and lists may not be kept: .+\): 0 new book records, 0 highlights, 0 bookmarks, 1 tags$/);
      assert.equal(await app.script(() => state.highlights.some((h) => h.id === 'from-backup')), false);
    } finally {
      rmSync(filler);
    }
  });
});
