// One program per data folder, in the real program: started again on the same HOME (as a file
// manager does for a double-clicked book) the second start hands its book to the running window,
// which opens it as a dropped file, and ends at once having written nothing; the records made in the
// window are all on disk once it closes.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openReader, openTextBook, reportFailures, waitForScript, waitForTextPage } from './lib/page-helpers.js';
import { proseWords } from '../fixtures/text-books.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the one program per data folder: ${skip}\n`);

const APP_ID = 'com.mardenkeep.orvel-reader';
const BOOK_MS = 40_000;
const SECOND_START_MS = 20_000;
// Calls that change the file system; an open is one when it may write or create.
const CHANGING_CALLS = /^(\d+\s+)?(mkdir|mkdirat|rename|renameat|renameat2|unlink|unlinkat|rmdir|truncate|link|linkat|symlink|symlinkat|creat|chmod|fchmodat)\(/;
const WRITING_OPEN = /^(\d+\s+)?(open|openat)\(.*O_(WRONLY|RDWR|CREAT|TRUNC)/;

// Starts the binary again as the desktop does, with the run's environment, under strace; answers its
// exit status, its stderr and every successful call that could change a file under the HOME.
function startAgain(app, args) {
  assert.equal(app.env?.HOME, app.home, 'the second start runs on the window\'s HOME');
  const traceDir = mkdtempSync(join(tmpdir(), 'orvel-second-'));
  const trace = join(traceDir, 'trace');
  const calls = 'trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,truncate,link,linkat,symlink,symlinkat,chmod,fchmodat';
  const child = spawn('strace', ['-f', '-qq', '-e', calls, '-o', trace, ORVEL_BINARY, ...args], { env: app.env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const timer = setTimeout(() => child.kill('SIGKILL'), SECOND_START_MS);
  return new Promise((resolve) => child.on('close', (status) => {
    clearTimeout(timer);
    const lines = existsSync(trace) ? readFileSync(trace, 'utf8').split('\n') : [];
    rmSync(traceDir, { recursive: true, force: true });
    const writing = lines.filter((line) => line.includes(app.home) && !/= -1 /.test(line)
      && (CHANGING_CALLS.test(line) || WRITING_OPEN.test(line)));
    // Opened to take its lock, which another holds: nothing is written into it. (Its open shows that
    // the trace sees the program's calls.)
    const isLock = (line) => line.includes(`${APP_ID}/instance.lock"`);
    resolve({ status, stderr, sawLock: writing.some(isLock), changes: writing.filter((line) => !isLock(line)) });
  }));
}

describe('a second start on the same data folder', { skip }, () => {
  let folder;
  let app;
  const books = {};
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-single-'));
    for (const [name, words] of [['First Road.txt', 1200], ['Handed Over.txt', 900]]) {
      books[name] = join(folder, name);
      writeFileSync(books[name], `It began.\n\n${proseWords(words)}\n`);
    }
    app = await launch();
    await openReader(app, { needs: ['loadFile'], timeoutMs: BOOK_MS });
  });
  after(async () => {
    await app?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const records = {};

  it('hands its book to the running window, which opens it; the second start ends at once and writes nothing', async () => {
    await openTextBook(app, books['First Road.txt']);
    await waitForScript(app, () => Boolean(state._contentHash), [], BOOK_MS);
    Object.assign(records, await app.script(() => {
      const bookKey = window.getCurrentBookKey();
      const stamp = Date.now();
      state.highlights.push({ id: stamp, bookKey, text: 'It began.', color: 'yellow', page: 1, epubHref: null, note: '', tags: [],
        ts: new Date().toISOString(), occurrence: 0 });
      state.bookmarks.push({ id: stamp + 1, bookKey, label: 'Start', page: 1, fileType: state.fileType, epubHref: null, ts: new Date().toISOString() });
      window.persist();
      return { highlight: stamp, bookmark: stamp + 1 };
    }));

    const second = await startAgain(app, [books['Handed Over.txt']]);
    assert.equal(second.status, 0, second.stderr);
    assert.ok(second.sawLock, 'the trace saw the lock taken');
    assert.deepEqual(second.changes, []);
    await waitForTextPage(app, 'Handed Over.txt');
  });

  it('with no book only brings the window to the front, and a book the reader does not open is not handed over', async () => {
    const bare = await startAgain(app, []);
    assert.equal(bare.status, 0, bare.stderr);
    assert.ok(bare.sawLock, 'the trace saw the lock taken');
    assert.deepEqual(bare.changes, []);
    const other = await startAgain(app, ['/etc/passwd']);
    assert.equal(other.status, 0, other.stderr);
    assert.equal(await app.script(() => state.fileName), 'Handed Over.txt');
  });

  it('leaves the window\'s records on disk once it closes', async () => {
    const home = app.home;
    await app.close();
    app = null;
    const stored = JSON.parse(readFileSync(join(home, '.local/share', APP_ID, 'orvel-settings.json'), 'utf8'));
    const ids = (key) => JSON.parse(stored[key] ?? '[]').map((record) => record.id);
    assert.ok(ids('orvel_highlights').includes(records.highlight), stored.orvel_highlights);
    assert.ok(ids('orvel_bookmarks').includes(records.bookmark), stored.orvel_bookmarks);

    // The next start on the HOME is the one program again.
    app = await launch({ home });
    await openReader(app, { needs: ['loadFile'], timeoutMs: BOOK_MS });
  });
});
