// The search across library books in the real program: three books saved and opened once, then a
// restart; a closed book's sentence is found in its cached text and opens at the hit's page rather
// than its last page; no book text reaches local storage or the settings file; a removed book's
// cached text leaves with it.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openReader, waitForScript } from './lib/page-helpers.js';
import { programWithBooks, saveBookToLibrary } from './lib/suite-setup.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the library search: ${skip}\n`);

const APP_ID = 'com.mardenkeep.orvel-reader';
const READY_MS = 40_000;
const BOOK_FILES = ['pages-7.pdf', 'pages-30.pdf', 'epub3.epub'];

const READER_NEEDS = { needs: ['loadFile', 'openXSearch'], engine: true, timeoutMs: READY_MS };

// Opens a library book again, so that its load (now with a library id) caches its text.
async function reopen(app, id) {
  await app.script((bookId) => window.openFromLibrary(bookId), id);
  await waitForScript(app, async (bookId) => window.state._libId === bookId && window.state.fullText.length > 0
    && (await window.getCachedEntry(bookId))?.length === window.state.fullText.length, [id], READY_MS);
}

async function search(app, query) {
  await app.script((text) => {
    const field = document.getElementById('xsearch-input');
    field.value = text;
    field.dispatchEvent(new Event('input'));
  }, query);
  await waitForScript(app, () => /^(No results|\d+ results? in)/.test(document.getElementById('xs-status').textContent), [], 10_000);
  return app.script(() => ({
    status: document.getElementById('xs-status').textContent,
    groups: [...document.querySelectorAll('.xs-book-group')].map((group) => ({
      title: group.querySelector('.xs-book-header').textContent.trim(),
      locations: [...group.querySelectorAll('.xs-hit-loc')].map((node) => node.textContent),
    })),
  }));
}

function localStorageKeys(app) {
  return app.script(() => Object.keys(localStorage));
}

describe('the search across library books', { skip }, () => {
  const run = programWithBooks(READER_NEEDS, { booksFolder: 'orvel-library-search-' });
  const ids = {};

  it('caches each library book\u2019s text when it loads, never in local storage', async () => {
    for (const name of BOOK_FILES) ids[name] = await saveBookToLibrary(run.app, run.books[name]);
    for (const name of BOOK_FILES) await reopen(run.app, ids[name]);
    await run.app.script((id) => window.libUpdate(id, { lastPage: 3 }), ids['pages-30.pdf']);
    assert.deepEqual((await localStorageKeys(run.app)).filter((key) => key.startsWith('orvel_ft_')), []);
  });

  it('finds a closed book\u2019s sentence after a restart and opens it at the hit\u2019s page', async () => {
    const { home } = run.app;
    await run.app.close();
    run.app = await launch({ home });
    await openReader(run.app, READER_NEEDS);
    await run.app.script(() => window.openXSearch());
    assert.equal(await run.app.script(() => document.getElementById('xs-status').textContent), 'Type to search your library');

    const found = await search(run.app, 'Page 20 of 30');
    assert.equal(found.status, '1 result in 1 book');
    assert.equal(found.groups.length, 1);
    const [location] = found.groups[0].locations;
    const page = Number(location.replace('p. ', ''));
    assert.ok(page >= 18 && page <= 21, location);

    await run.app.script(() => document.querySelector('.xs-hit').click());
    await waitForScript(run.app, (id, wanted) => window.state._libId === id && window.state.currentPage === wanted
      && window.state.totalPages === 30, [ids['pages-30.pdf'], page], READY_MS);
    assert.equal(await run.app.script(() => document.getElementById('xsearch-modal').classList.contains('open')), false);

    await run.app.script(() => window.openXSearch());
    const missing = await search(run.app, 'zzqx no such words');
    assert.equal(missing.status, 'No results');

    // A search overtaken while it reads the library fills nothing.
    const shown = await run.app.script(async () => {
      const first = window.runXSearch('Page 20 of 30');
      await window.runXSearch('zzqx no such words');
      await first;
      return [document.getElementById('xs-status').textContent, document.querySelectorAll('.xs-book-group').length,
        document.querySelector('.xs-empty')?.textContent];
    });
    assert.deepEqual(shown, ['No results', 0, 'No results for "zzqx no such words"']);

    assert.deepEqual((await localStorageKeys(run.app)).filter((key) => key.startsWith('orvel_ft_')), []);
    const settings = readFileSync(join(home, '.local/share', APP_ID, 'orvel-settings.json'), 'utf8');
    assert.equal(settings.includes('orvel_ft_'), false);
  });

  it('drops a removed book\u2019s cached text', async () => {
    const id = ids['pages-7.pdf'];
    assert.ok(await run.app.script((bookId) => window.getCachedText(bookId), id));
    await run.app.script((bookId) => window.deleteFromLibrary(bookId), id);
    await waitForScript(run.app, () => document.querySelector('.confirm-box .modal-btn-primary'), []);
    await click(run.app, '.confirm-box .modal-btn-primary');
    await waitForScript(run.app, async (bookId) => !(await window.libGet(bookId)), [id]);
    await waitForScript(run.app, async (bookId) => (await window.getCachedText(bookId)) === null, [id]);
  });
});
