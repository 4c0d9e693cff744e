// The bridge between the page and the host, end to end: settings kept in the store file when the web
// view's data is lost, the start-up file and dropped files reaching loadFile. (Outside requests have
// a file of their own.)

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { reportFailures } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const APP_ID = 'com.mardenkeep.orvel-reader';
const READY_MS = 30_000;

// The bundle's own file as a document: the shell's page objects are there, but none of the page's
// code runs until the test loads the bundle itself, after putting a recording loadFile in place.
const CODE_FREE_URL = 'orvel://app/assets/main.js';

async function startBridge(app) {
  await app.script(() => {
    const script = document.createElement('script');
    script.type = 'module';
    script.src = '/assets/main.js';
    document.head.appendChild(script);
  });
  await app.waitFor(() => Boolean(window.OrvelNative), READY_MS);
}

async function loadBundleWithRecordingLoadFile(app) {
  await app.open(CODE_FREE_URL);
  await app.script(() => {
    window.__received = [];
    window.loadFile = (file) => window.__received.push({ name: file.name, size: file.size, hostPath: file._hostPath });
  });
  await startBridge(app);
  await app.waitFor(() => window.OrvelNative && document.documentElement.dataset.mupdf === 'ready', READY_MS);
}

// The page's markup and application script, without the bridge, which the test starts when it chooses.
async function startAppScriptWithoutBridge(app) {
  await app.open(CODE_FREE_URL);
  await app.script(async () => {
    const page = await (await fetch('/index.html')).text();
    document.documentElement.innerHTML = page.slice(page.indexOf('<head>'), page.lastIndexOf('</html>'));
    const script = document.createElement('script');
    script.src = '/app.js';
    document.body.appendChild(script);
  });
  await app.waitFor(() => typeof window.persist === 'function' && typeof window.whenSettingsReady === 'function', READY_MS);
}

describe('settings in the store file', { skip }, () => {
  let app;
  reportFailures(() => app);
  after(() => app?.close());

  it('come back after the web view\'s data folder is lost', async () => {
    app = await launch({ args: ['--automation'] });
    await app.open();
    await app.waitFor(() => Boolean(window.OrvelNative), READY_MS);
    await app.script(() => {
      localStorage.setItem('orvel_e2e_mirrored', 5);
      localStorage.setItem('not_mirrored', 'x');
    });
    const storeFile = join(app.home, '.local/share', APP_ID, 'orvel-settings.json');
    await waitForFile(storeFile, (text) => JSON.parse(text).orvel_e2e_mirrored === '5');
    assert.equal(JSON.parse(readFileSync(storeFile, 'utf8')).not_mirrored, undefined);
    const home = app.home;
    await app.close();

    rmSync(join(home, '.local/state', APP_ID), { recursive: true, force: true });
    app = await launch({ args: ['--automation'], home });
    await app.open();
    const value = await app.waitFor(() => window.OrvelNative && localStorage.getItem('orvel_e2e_mirrored'), READY_MS);
    assert.equal(value, '5');
  });

  // The application script starts before the bridge: the page's first writes can come before the
  // stored lists are back. Each case makes such a write, then lets the bridge come.
  const KEPT = { id: 1, bookKey: 'abc', text: 'kept', color: 'yellow', page: 1, note: '', tags: [], time: '2026-01-01T00:00:00.000Z' };
  const ADDED = { ...KEPT, id: 2, text: 'added meanwhile' };

  async function startWithStoredHighlightOnly() {
    const home = app.home;
    await app.close();
    const storeFile = join(home, '.local/share', APP_ID, 'orvel-settings.json');
    const stored = JSON.parse(readFileSync(storeFile, 'utf8'));
    writeFileSync(storeFile, JSON.stringify({ ...stored, orvel_highlights: JSON.stringify([KEPT]) }));
    rmSync(join(home, '.local/state', APP_ID), { recursive: true, force: true });
    app = await launch({ args: ['--automation'], home });
    await startAppScriptWithoutBridge(app);
    return storeFile;
  }

  // Waits until every mirrored write made so far has been saved (the mirror saves in order), then
  // answers the stored highlights and those in local storage.
  async function highlightsOnceSaved(storeFile) {
    const mark = `saved ${Date.now()}`;
    await app.script((text) => localStorage.setItem('orvel_e2e_mark', text), mark);
    await waitForFile(storeFile, (text) => JSON.parse(text).orvel_e2e_mark === mark);
    return {
      stored: JSON.parse(JSON.parse(readFileSync(storeFile, 'utf8')).orvel_highlights),
      local: JSON.parse(await app.script(() => localStorage.getItem('orvel_highlights'))),
    };
  }

  it('are never overwritten at start by a page that has not seen them yet', async () => {
    const storeFile = await startWithStoredHighlightOnly();
    // (Not its answer: that settles only once the held-back write has been made.)
    await app.script(() => { window.persist(); });
    await startBridge(app);
    assert.equal(await app.asyncScript((done) => window.whenSettingsReady().then(done)), 'ready');
    assert.deepEqual(await highlightsOnceSaved(storeFile), { stored: [KEPT], local: [KEPT] });
  });

  it('are not overwritten after the page has stopped waiting for them', async () => {
    const storeFile = await startWithStoredHighlightOnly();
    assert.equal(await app.asyncScript((done) => window.whenSettingsReady().then(done)), 'timeout');
    // The reader adds a highlight while the stored ones have still not come back.
    await app.script((added) => {
      window.state.highlights.push(added);
      window.persist();
    }, ADDED);
    await startBridge(app);
    // The record takes the stored lists back once the copy has settled; a page that lost them never does.
    await app.waitFor(() => JSON.parse(localStorage.getItem('orvel_highlights') ?? '[]').length === 2, 10_000)
      .catch(() => {});
    assert.deepEqual(await highlightsOnceSaved(storeFile), { stored: [KEPT, ADDED], local: [KEPT, ADDED] });
  });
});

describe('files handed to loadFile', { skip }, () => {
  let app;
  let folder;
  reportFailures(() => app);
  after(() => app?.close());

  it('takes the start-up file named on the command line', async () => {
    folder = join(process.env.TMPDIR ?? '/tmp', `orvel-bridge-${process.pid}`);
    mkdirSync(folder, { recursive: true });
    const book = join(folder, 'Start Book.PDF');
    writeFileSync(book, 'x'.repeat(1234));
    app = await launch({ args: ['--automation', book] });
    await loadBundleWithRecordingLoadFile(app);
    const received = await app.waitFor(() => window.__received.length && window.__received, READY_MS);
    assert.deepEqual(received, [{ name: 'Start Book.PDF', size: 1234, hostPath: book }]);
  });

  it('reads only the first of three dropped files', async () => {
    const paths = ['first.epub', 'second.pdf', 'third.txt'].map((name) => join(folder, name));
    paths.forEach((path, index) => writeFileSync(path, 'y'.repeat(10 + index)));
    await app.script(() => { window.__received.length = 0; });
    await app.script((dropped) => window.__SHELL__.event.emit('drag-drop', { paths: dropped, position: { x: 5, y: 5 } }), paths);
    const received = await app.waitFor(() => window.__received.length && window.__received, READY_MS);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(await app.script(() => window.__received), [{ name: 'first.epub', size: 10, hostPath: paths[0] }]);
    assert.equal(received.length, 1);
    rmSync(folder, { recursive: true, force: true });
  });
});

async function waitForFile(path, accept, timeoutMs = 10_000) {
  const giveUp = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (accept(readFileSync(path, 'utf8'))) return;
    } catch {}
    if (Date.now() > giveUp) throw new Error(`${path} never held the expected content`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
