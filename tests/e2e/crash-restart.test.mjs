// The window outlives its page's web process: killed (SIGKILL, as a crash ends it) while a book is
// open, the page comes back with that book at its page, its tab active, and says the annotations are
// safe; a book read from a file comes back from that file, a library book from the library's store. A
// second end within a minute shows the stopped page with its reason instead, whose Reload starts the
// reader again.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openReader, reportFailures, waitForTextPage } from './lib/page-helpers.js';
import { proseWords } from '../fixtures/text-books.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the restart after a crash: ${skip}\n`);

const READY_MS = 40_000;
const READER_NEEDS = { needs: ['loadTXT'], timeoutMs: READY_MS };
const RESTARTED = 'The reader restarted after a crash. Your annotations are safe.';

// Kills every web process of the program, as a crash in one of them would end the page; the driver's
// session goes with the page, and a second driver takes over.
async function killThePage(app) {
  const pids = app.webProcesses();
  assert.ok(pids.length > 0, 'the program runs no web process');
  for (const pid of pids) process.kill(pid, 'SIGKILL');
  await app.reattach();
}

// Opens a book as a drop or the open dialog does: read by the host from its path.
function openFromPath(app, path) {
  return app.script(async (filePath) => window.loadFile(await window.OrvelFiles.fromPath(filePath)), path);
}

async function turnTo(app, name, page) {
  for (;;) {
    const at = await app.script(() => state.currentPage);
    if (at >= page) return;
    await click(app, '#txt-viewer .txt-pg-btn:last-of-type');
    await waitForTextPage(app, name, at + 1);
  }
}

// What the page shows once it answers scripts again.
function waitForBookBack(app, name, page) {
  return app.waitFor((fileName, number) => window.state?.fileName === fileName && state.currentPage === number
    && !document.getElementById('loading').classList.contains('active')
    && document.querySelector('#txt-viewer .txt-pg-nav span')?.textContent.startsWith(`Page ${number} `)
    && { toast: document.getElementById('notif')?.textContent, address: location.href, libId: state._libId ?? null },
  READY_MS, name, page);
}

describe('the window after its page\'s web process died', { skip }, () => {
  let folder;
  let app;
  const paths = {};
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-crash-'));
    for (const [name, words] of [['Long Road.txt', 4800], ['Short Lane.txt', 2400]]) {
      paths[name] = join(folder, name);
      writeFileSync(paths[name], `It began.\n\n${proseWords(words)}\n`);
    }
  });
  after(async () => {
    await app?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  describe('a book opened from a file', () => {
    before(async () => {
      app = await launch();
      await openReader(app, READER_NEEDS);
    });
    after(async () => {
      await app?.close();
      app = null;
    });

    it('comes back from its file at its page, with the toast', async () => {
      await openFromPath(app, paths['Long Road.txt']);
      await waitForTextPage(app, 'Long Road.txt');
      await app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
      await app.script(() => window.dismissSavePrompt());
      await turnTo(app, 'Long Road.txt', 3);

      await killThePage(app);
      const back = await waitForBookBack(app, 'Long Road.txt', 3);
      assert.equal(back.toast, RESTARTED);
      // The mark of the restart is gone from the address: a later load is a start like any other.
      assert.equal(back.address, 'orvel://app/index.html');
      assert.equal(back.libId, null);
    });

    it('shows the stopped page when the page ends again within a minute; Reload starts the reader afresh', async () => {
      await killThePage(app);
      const stopped = await app.waitFor(() => location.pathname === '/stopped.html'
        && document.readyState === 'complete'
        && { reason: document.getElementById('stopped-reason').textContent, address: location.search }, READY_MS);
      assert.deepEqual(stopped, {
        reason: 'Its page crashed again soon after a restart, so it was not restarted once more.',
        address: '?reason=crashed',
      });

      await click(app, '#stopped-reload');
      await app.waitFor(() => location.pathname === '/index.html' && Boolean(window.OrvelNative) && typeof window.whenSettingsReady === 'function', READY_MS);
      await app.script(() => window.whenSettingsReady());
      // A start like any other: the book that may be what stopped the page is not reopened.
      const fresh = await app.script(() => new Promise((resolve) => {
        setTimeout(() => resolve({ fileName: state.fileName, dropZone: !document.getElementById('drop-zone').classList.contains('hidden') }), 1500);
      }));
      assert.deepEqual(fresh, { fileName: '', dropZone: true });
    });
  });

  describe('a library book', () => {
    before(async () => {
      app = await launch();
      await openReader(app, READER_NEEDS);
    });

    it('comes back from the library\'s store at its page, its tab the active one of two', async () => {
      const ids = {};
      for (const name of ['Short Lane.txt', 'Long Road.txt']) {
        await openFromPath(app, paths[name]);
        await waitForTextPage(app, name);
        await app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
        await app.script(() => window.confirmSave('local'));
        ids[name] = await app.waitFor(() => state._libId, READY_MS);
      }
      await turnTo(app, 'Long Road.txt', 4);

      await killThePage(app);
      const back = await waitForBookBack(app, 'Long Road.txt', 4);
      assert.equal(back.toast, RESTARTED);
      assert.equal(back.libId, ids['Long Road.txt']);
      const tabs = await app.waitFor(() => {
        const shown = Array.from(document.querySelectorAll('#tab-strip .qv-tab'), (tab) => [tab.title, tab.classList.contains('active')]);
        return shown.length === 2 && shown.some(([, active]) => active) && shown;
      }, READY_MS);
      const titles = await app.script(() => state.bookTitle);
      assert.deepEqual(tabs.filter(([, active]) => active).map(([title]) => title), [titles]);
    });
  });
});
