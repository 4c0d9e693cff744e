// The set-ups the end-to-end suites share: the program started once for a suite with the test books at
// hand, a book opened and settled, and a book saved to the library from its save prompt.

import { after, before } from 'node:test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from './harness.js';
import { click, openPath, openReader, reportFailures, waitForAnalysis, waitForScript } from './page-helpers.js';
import { makeFixtures } from '../../fixtures/index.mjs';

// Starts the program for the enclosing suite, makes the test books and waits until the page is ready
// as `ready` (openReader's options) asks; closes it after the suite, and keeps its home when a test
// failed. The books lie in the program's home, or, with `booksFolder` (a name prefix), in a temporary
// folder of their own that outlives the program's home; `books: false` makes none. `prepare(run)` runs
// before the page is opened (to write more books); `records` are put into the library once it is.
// Answers the record the suite's tests read and may change (a restart): { app, books, folder }.
export function programWithBooks(ready, { books = true, booksFolder = null, prepare = null, records = [] } = {}) {
  const run = { app: null, books: null, folder: null };
  reportFailures(() => run.app);
  before(async () => {
    run.app = await launch();
    if (books) {
      run.folder = booksFolder ? mkdtempSync(join(tmpdir(), booksFolder)) : join(run.app.home, 'books');
      run.books = await makeFixtures(run.folder);
    }
    await prepare?.(run);
    await openReader(run.app, ready);
    if (records.length > 0) {
      await run.app.script(async (list) => {
        for (const record of list) await window.libPut(record);
      }, records);
    }
  });
  after(async () => {
    await run.app?.close();
    if (booksFolder && run.folder) rmSync(run.folder, { recursive: true, force: true });
  });
  return run;
}

// Opens a book as a drop does and waits until it has settled: its loading done (of `kind`, when given),
// the page script `shows` (given the file name and kind) true, its analysis ended, its save prompt
// dismissed.
export async function openSettledBook(app, path, { kind = null, shows = null, timeoutMs = 60_000 } = {}) {
  const name = path.split('/').pop();
  await openPath(app, path);
  await waitForScript(app, (fileName, type) => state.fileName === fileName && (!type || state.fileType === type)
    && !document.getElementById('loading').classList.contains('active'), [name, kind], timeoutMs);
  if (shows) await waitForScript(app, shows, [name, kind], timeoutMs);
  await waitForAnalysis(app, timeoutMs);
  await app.script(() => window.dismissSavePrompt?.());
}

// Waits until the toast shows `expected`: the whole text, or a RegExp it matches. Answers the text.
export function waitForToastText(app, expected, timeoutMs = 15_000) {
  const [source, whole] = expected instanceof RegExp ? [expected.source, false] : [expected, true];
  return waitForScript(app, (text, exact) => {
    const shown = document.getElementById('notif')?.textContent ?? '';
    return (exact ? shown === text : new RegExp(text).test(shown)) && shown;
  }, [source, whole], timeoutMs);
}

// Opens the book as a drop does and saves it with its bytes from the save prompt; answers its library id.
export async function saveBookToLibrary(app, path, timeoutMs = 40_000) {
  await openPath(app, path);
  await app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible') && window.state.totalPages > 0, timeoutMs);
  await click(app, '#save-btn-local');
  await waitForToastText(app, 'Saved to browser ✓');
  // The toast may still be the previous save's: wait for this book's own record.
  return waitForScript(app, async () => {
    const id = window.state._libId;
    return Boolean(id) && Boolean(await window.libGet(id)) && id;
  }, []);
}
