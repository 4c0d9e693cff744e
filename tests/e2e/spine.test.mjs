// The program's spine, end to end: its window, the start-up file, the embedded files, MuPDF in the
// page, the host's command dispatch, local storage across runs and the end of the process.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch, topLevelWindows } from './lib/harness.js';
import { reportFailures } from './lib/page-helpers.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the spine: ${skip}\n`);

// Names the program's data folders.
const APP_ID = 'com.mardenkeep.orvel-reader';

// Never opened: the host keeps the argument as it is, without looking at the disk.
const START_FILE = '/some/dir/Book.PDF';

// A document of the app origin in which none of the page's own code runs: the page asks for the
// start-up file itself once MuPDF is ready, and the test must ask first.
const CODE_FREE_URL = 'orvel://app/assets/main.js';

// MuPDF's wasm is compiled in the page; give a slow machine room.
const MUPDF_TIMEOUT_MS = 30_000;

// Calls a command in the page and tells how the promise settled; a rejection's value is described
// because the driver cannot carry a rejected promise back.
function invokeInPage(app, command, args) {
  return app.script(async (name, callArgs) => {
    try {
      return { resolved: await window.__SHELL_IPC__.invoke(name, callArgs) };
    } catch (reason) {
      return { rejectedWith: typeof reason, text: String(reason) };
    }
  }, command, args);
}

describe('a run started with a book on the command line', { skip }, () => {
  let app;
  let pageOpened = null;
  const openPage = () => (pageOpened ??= app.open());
  reportFailures(() => app);

  before(async () => {
    app = await launch({ args: ['--automation', START_FILE] });
  });
  after(() => app?.close());

  // First: once the page is open, its own start-up code takes the file.
  it('answers the start-up file to take_pending_open_file once, then null', async () => {
    assert.equal(pageOpened, null, 'the page was opened before this test');
    await app.open(CODE_FREE_URL);
    const answers = [await invokeInPage(app, 'take_pending_open_file'), await invokeInPage(app, 'take_pending_open_file')];
    assert.deepEqual(answers, [{ resolved: START_FILE }, { resolved: null }]);
  });

  it('shows one X window titled "Orvel" with an 800 × 600 page', async () => {
    await openPage();
    const windows = await topLevelWindows(app, 'Orvel');
    assert.deepEqual(
      windows.filter((w) => w.viewable).map(({ width, height }) => ({ width, height })),
      [{ width: 800, height: 600 }],
      `top-level windows titled "Orvel": ${JSON.stringify(windows)}`);
    assert.deepEqual(await app.script(() => [window.innerWidth, window.innerHeight]), [800, 600]);
  });

  it('answers an unknown asset path with the page itself', async () => {
    await openPage();
    const answer = await app.script(async () => {
      const [missing, index] = await Promise.all(
        ['orvel://app/no/such/file.js', 'orvel://app/index.html'].map((url) => fetch(url)));
      const [missingText, indexText] = await Promise.all([missing.text(), index.text()]);
      return {
        status: missing.status,
        contentType: missing.headers.get('Content-Type'),
        isIndex: missingText === indexText && indexText.length > 0,
      };
    });
    assert.equal(answer.status, 200);
    assert.match(answer.contentType ?? '', /^text\/html\b/);
    assert.equal(answer.isIndex, true, 'the body differs from /index.html');

    const title = await app.session.title();
    await app.open('orvel://app/no/such/file.js');
    assert.deepEqual(await app.script(() => [document.contentType, document.title]), ['text/html', title]);
  });

  it('serves the MuPDF wasm as application/wasm and MuPDF initialises in the page', async () => {
    await openPage();
    const wasm = await app.script(async () => {
      const response = await fetch('/assets/mupdf-wasm.wasm');
      const bytes = new Uint8Array(await response.arrayBuffer());
      return {
        status: response.status,
        contentType: response.headers.get('Content-Type'),
        magic: Array.from(bytes.subarray(0, 4)),
        valid: WebAssembly.validate(bytes),
      };
    });
    assert.deepEqual(wasm, { status: 200, contentType: 'application/wasm', magic: [0x00, 0x61, 0x73, 0x6d], valid: true });
    const state = await app.waitFor(() => document.documentElement.dataset.mupdf, MUPDF_TIMEOUT_MS);
    assert.equal(state, 'ready');
  });

  it('rejects a command name that matches no command with a text naming it', async () => {
    await openPage();
    // Names are compared whole and case-sensitively.
    for (const name of ['no_such_command', 'Take_Pending_Open_File', 'take_pending_open_file ']) {
      const outcome = await invokeInPage(app, name, {});
      assert.equal(outcome.rejectedWith, 'string', `${JSON.stringify(name)}: ${JSON.stringify(outcome)}`);
      assert.ok(outcome.text.includes(name), `${JSON.stringify(name)}: the text ${JSON.stringify(outcome.text)} does not name it`);
    }
  });
});

describe('two runs sharing one home', { skip }, () => {
  // Without the settings prefix: the store mirror would bring a settings key back by itself, so only
  // the web view's own local storage can keep this one.
  const KEY = 'e2e_probe';
  let written;
  let first;
  let second;
  reportFailures(() => second ?? first);
  after(async () => {
    await first?.close();
    await second?.close();
  });

  it('ends the program with exit code 0 when its window is closed', async () => {
    first = await launch();
    await first.open();
    written = `written at ${new Date().toISOString()}`;
    await first.script((key, text) => localStorage.setItem(key, text), KEY, written);
    const pid = first.pid();
    await first.closeWindow();
    assert.equal(await first.waitForExit(), 0);
    assert.equal(first.isRunning(), false, `process ${pid} is still there`);
    const webViewData = join(first.home, '.local/state', APP_ID);
    assert.ok(existsSync(webViewData) && readdirSync(webViewData).length > 0, `nothing in ${webViewData}`);
  });

  // The write comes just before the window closes, as a setting changed by a user who then quits.
  it('finds the local storage of the first run in the second', async (t) => {
    if (!written) return t.skip('the first run wrote nothing');
    await first.close();
    second = await launch({ home: first.home });
    await second.open();
    assert.equal(await second.script((key) => localStorage.getItem(key), KEY), written);
  });

  it('answers null to take_pending_open_file when no file was given', async (t) => {
    if (!second) return t.skip('the second run did not start');
    assert.deepEqual(await invokeInPage(second, 'take_pending_open_file'), { resolved: null });
  });
});

describe('a start after writers were killed mid-save', { skip }, () => {
  let first;
  let second;
  reportFailures(() => second ?? first);
  after(async () => {
    await first?.close();
    await second?.close();
  });

  it('removes the temporary files they left and nothing else', async () => {
    first = await launch();
    await first.close();
    const data = join(first.home, '.local/share', APP_ID);
    // The print folder in the user's runtime folder (the harness gives one).
    const folders = { data, books: join(data, 'books'), print: join(first.home, 'runtime', 'Orvel') };
    for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true, mode: 0o700 });
    const planted = {
      leftovers: [join(folders.books, '.b1.tmp-Ab12Cd'), join(folders.data, '.orvel-settings.json.tmp-x9Y8z7'), join(folders.print, '.Notes.pdf.tmp-Q1w2E3')],
      kept: [join(folders.books, 'b1'), join(folders.data, 'orvel-settings.json'), join(folders.data, 'b1.tmp-Ab12Cd'), join(folders.print, 'Notes.pdf')],
    };
    for (const path of [...planted.leftovers, ...planted.kept]) writeFileSync(path, 'half a save');

    second = await launch({ home: first.home });
    const deadline = Date.now() + 10_000;
    while (planted.leftovers.some(existsSync) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
    assert.deepEqual(planted.leftovers.filter(existsSync), []);
    assert.deepEqual(planted.kept.filter((path) => !existsSync(path)), []);
  });
});
