// A damaged library database in the real program: books saved with their bytes, the program closed
// and its orvel.db cut to half its size; the next start keeps the cut file aside byte for byte, shows
// every book again (the rows SQLite read back and, for rows lost, the stored files named by their
// book id), lists a stored file that names no book without deleting it, and says so in a notice that
// stays until dismissed.

import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openReader, reportFailures, waitForScript } from './lib/page-helpers.js';
import { programWithBooks, saveBookToLibrary } from './lib/suite-setup.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the library's recovery: ${skip}\n`);

const DATA = '.local/share/com.mardenkeep.orvel-reader';
const READY_MS = 30_000;
const READER_NEEDS = { needs: ['loadFile', 'loadPDF'], engine: true, timeoutMs: READY_MS };
const STRAY = 'holiday photo.jpg';
const STRAY_BYTES = 'not a book, never deleted';
const NOTICE = '#library-recovery-notice';
// Books read from their own files, with covers big enough to give each row pages of its own.
const LOCATED = Array.from({ length: 16 }, (_, i) => ({
  id: `located_${i}_epub_${1000 + i}`, name: `located ${i}.epub`, title: `Located ${i}`, fileType: 'epub', size: 1000 + i,
  addedAt: i, lastOpened: i, cover: `data:image/png;base64,${'A'.repeat(6000)}`, needsReopen: true,
}));

describe('a library database cut to half its size', { skip }, () => {
  const run = programWithBooks(READER_NEEDS, { booksFolder: 'orvel-library-recovery-' });
  let second = null;
  const ids = [];
  reportFailures(() => second);
  after(() => second?.close());

  it('is kept aside as it was cut, and every saved book is in the library again', async () => {
    // The rows of the first books lie in the first half of the file, those of the last ones after
    // the located books' rows, in the half cut off.
    for (const name of ['pages-5.pdf', 'pages-7.pdf']) ids.push(await saveBookToLibrary(run.app, run.books[name]));
    await run.app.script((records) => Promise.all(records.map((record) => window.libPut(record))), LOCATED);
    for (const name of ['pages-30.pdf', 'epub3.epub']) ids.push(await saveBookToLibrary(run.app, run.books[name]));
    assert.equal(new Set(ids).size, 4);
    const saved = await run.app.script((all) => Promise.all(all.map((id) => window.libGet(id))), ids);
    await run.app.close();

    const data = join(run.app.home, DATA);
    const database = join(data, 'orvel.db');
    assert.equal(existsSync(`${database}-wal`) && statSync(`${database}-wal`).size > 0, false, 'the closed program left a write-ahead log');
    truncateSync(database, Math.floor(statSync(database).size / 2));
    const cut = readFileSync(database);
    writeFileSync(join(data, 'books', STRAY), STRAY_BYTES);

    second = await launch({ home: run.app.home });
    await openReader(second, READER_NEEDS);
    const shown = await waitForScript(second, (selector) => document.querySelector(`${selector} .library-recovery-message`)?.textContent, [NOTICE], READY_MS);

    const kept = readdirSync(data).filter((name) => name.startsWith('orvel.db.damaged-'));
    assert.equal(kept.length, 1, `kept files: ${kept}`);
    assert.deepEqual(readFileSync(join(data, kept[0])), cut, 'the kept file is not the cut one byte for byte');

    // A row read back keeps what was saved; a row lost comes back from its stored file's name.
    const records = await second.script(() => window.libGetAll());
    const located = records.filter((r) => r.id.startsWith('located_'));
    assert.ok(located.length > 0 && located.length < LOCATED.length, `${located.length} located books read back`);
    assert.deepEqual(records.map((r) => r.id).sort(), [...ids, ...located.map((r) => r.id)].sort());
    assert.equal(shown, `The library file was damaged. ${records.length} books were recovered; the damaged file was kept as ${kept[0]}`);
    const shape = (r) => [r.id, r.name, r.title, r.fileType, r.size, r._diskStored, r.contentHash ?? null];
    assert.deepEqual(ids.map((id) => shape(records.find((r) => r.id === id))), [
      ...saved.slice(0, 2).map(shape),
      [ids[2], 'pages_30.pdf', 'pages 30', 'pdf', saved[2].size, true, null],
      [ids[3], 'epub3.epub', 'epub3', 'epub', saved[3].size, true, null],
    ]);
    // Each comes back from the host's store with its bytes.
    const lengths = await second.script((all) => Promise.all(all.map(async (id) => (await window.OrvelStorage.loadFile(await window.libGet(id))).byteLength)), ids);
    assert.deepEqual(lengths, saved.map((record) => record.size));

    await click(second, '#library-btn');
    await waitForScript(second, (count) => document.getElementById('library-modal').classList.contains('open')
      && document.querySelectorAll('#lib-content .lib-card').length === count, [records.length]);
  });

  it('lists the stored file that names no book, and leaves it in place', async (t) => {
    if (!second) return t.skip('the program did not start again');
    const listed = await second.script((selector) => ({
      title: document.querySelector(`${selector} .library-recovery-strays-title`)?.textContent,
      names: [...document.querySelectorAll(`${selector} .library-recovery-strays li`)].map((node) => node.textContent),
    }), NOTICE);
    assert.match(listed.title ?? '', /^Books not in the library \(kept in .*\/books\):$/);
    assert.deepEqual(listed.names, [STRAY]);
    assert.equal(readFileSync(join(second.home, DATA, 'books', STRAY), 'utf8'), STRAY_BYTES);
  });

  it('shows its notice until it is dismissed', async (t) => {
    if (!second) return t.skip('the program did not start again');
    // Another action meanwhile: the library closed and a book opened from it.
    await click(second, '#lib-close');
    await second.script((id) => window.libGet(id).then(async (record) => window.loadFile(new File([await window.OrvelStorage.loadFile(record)], record.name))), ids[0]);
    await waitForScript(second, () => window.state.totalPages > 0, [], READY_MS);
    assert.equal(await second.script((selector) => Boolean(document.querySelector(selector)), NOTICE), true);
    await click(second, `${NOTICE} .library-recovery-dismiss`);
    await waitForScript(second, (selector) => !document.querySelector(selector), [NOTICE]);
  });
});
