// The document libraries that no first screen needs (epub.js, JSZip, mammoth, marked) are a module the
// page loads when a book first asks for one. A book of each kind named on the command line is the
// first to ask, right as the page starts, and must open as it always did; afterwards the libraries
// are on the window, where the page's other code finds them.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { reportFailures, waitForScript } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the libraries loaded on first use: ${skip}\n`);

const BOOK_MS = 40_000;

// The start-up book of each kind, and the library it asks for; a comic's archive is read by the
// page's own reader and a Markdown book converted in a worker of its own: neither asks for one.
const FIRST_BOOKS = [
  { name: 'epub3.epub', type: 'epub', library: 'ePub' },
  { name: 'comic.cbz', type: 'cbz', library: null },
  { name: 'styled.docx', type: 'docx', library: 'mammoth' },
  { name: 'notes.md', type: 'md', library: null },
];
const LIBRARIES = ['ePub', 'JSZip', 'mammoth', 'marked'];

describe('the document libraries, loaded on first use', { skip }, () => {
  let folder;
  let books;
  let app;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-first-use-'));
    books = await makeFixtures(folder);
  });
  after(async () => {
    await app?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  for (const { name, type, library } of FIRST_BOOKS) {
    it(`opens ${name} named on the command line${library ? ', and keeps the libraries on the window' : ' without the libraries'}`, async () => {
      await app?.close();
      app = await launch({ args: ['--automation', books[name]] });
      await app.open();
      // The libraries are read in the same step as the shown book: the warm-up that follows an
      // opening loads them too, at a time a loaded machine shifts.
      const { loaded, ...shown } = await waitForScript(app, (fileName, names) => typeof state !== 'undefined' && state.fileName === fileName
        && !document.getElementById('loading').classList.contains('active') && state.totalPages > 0
        && {
          type: state.fileType,
          error: /error/i.test(document.getElementById('notif').textContent),
          loaded: names.map((each) => typeof window[each]),
        }, [name, LIBRARIES], BOOK_MS);
      assert.deepEqual(shown, { type, error: false });
      const expected = library ? ['function', 'function', 'object', 'function'] : LIBRARIES.map(() => 'undefined');
      assert.deepEqual(loaded, expected, `after ${name}`);
    });
  }
});
