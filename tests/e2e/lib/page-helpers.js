// Small steps the end-to-end tests take in the program's page, shared by the test files.

import { afterEach } from 'node:test';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

// Screenshots kept for a person to look at.
const ARTIFACTS = process.env.ORVEL_E2E_ARTIFACTS
  || join(resolve(dirname(fileURLToPath(import.meta.url)), '../../..'), 'build/artifacts');

// After each failed test of the enclosing suite, keeps the run's home and prints its log's end.
export function reportFailures(getApp) {
  afterEach((t) => {
    if (!t.passed) getApp()?.reportFailure(t.fullName);
  });
}

// The system's default handlers for the given MIME types, replaced as a desktop replaces them: a desktop
// entry made the default in mimeapps.list, running a script that writes what it was given to a log.
// Answers the environment that puts it in place, the log's path, and what was opened so far.
export function recordingDesktop(root, mimeTypes) {
  const data = join(root, 'data');
  const config = join(root, 'config');
  mkdirSync(join(data, 'applications'), { recursive: true });
  mkdirSync(config, { recursive: true });
  const log = join(root, 'opened.log');
  const handler = join(root, 'handler');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(handler, 0o755);
  writeFileSync(join(data, 'applications', 'e2e-handler.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${handler} %u\nMimeType=${mimeTypes.join(';')};\nNoDisplay=true\n`);
  writeFileSync(join(config, 'mimeapps.list'),
    `[Default Applications]\n${mimeTypes.map((type) => `${type}=e2e-handler.desktop`).join('\n')}\n`);
  return {
    env: { XDG_DATA_DIRS: `${data}:/usr/local/share:/usr/share`, XDG_CONFIG_HOME: config },
    log,
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}

// Clicks the first element matching the CSS selector, as the user's mouse would.
export async function click(app, selector) {
  await app.session.click(await app.session.findElement(selector));
}

const READY_MS = 40_000;

// Opens the program's page and waits until a test can use it: the host bridge, the page functions named in
// `needs`, MuPDF when `engine`, and the settings restored from the host. Then it marks the first-start tip
// as seen, and hides it if it already shows, so it covers no toast or button the test waits for.
export async function openReader(app, { needs = [], engine = false, timeoutMs = READY_MS } = {}) {
  await app.open();
  const deadline = Date.now() + timeoutMs;
  let lastError = null;
  for (;;) {
    // The driver may answer the navigation before the page's deferred scripts have run, or while it still loads.
    const ready = await app.script((names, withEngine) => Boolean(window.OrvelNative)
      && typeof window.whenSettingsReady === 'function' && names.every((name) => typeof window[name] === 'function')
      && (!withEngine || document.documentElement.dataset.mupdf === 'ready'), needs, engine)
      .catch((err) => { lastError = err; return false; });
    if (ready) break;
    if (Date.now() > deadline) {
      throw new Error(`the page was not ready after ${timeoutMs} ms (needs ${needs.join(', ') || 'nothing'}${engine ? ', MuPDF' : ''})`
        + (lastError ? `; last error: ${lastError.message}` : ''));
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  await app.script(() => window.whenSettingsReady().then(() => {
    localStorage.setItem('orvel_seen', '1');
    const toast = document.getElementById('notif');
    if (toast?.textContent.startsWith('Tip: ')) toast.classList.remove('show');
  }));
}

// Opens a file as a drop or the open dialog does: the host reads it by path, the page hands a File to loadFile.
export function openPath(app, path) {
  return app.script(async (filePath) => {
    const bytes = await window.OrvelNative.readFile(filePath);
    window.loadFile(new File([bytes], filePath.split('/').pop()));
  }, path);
}

// Polls a page script (called with args) until it answers something truthy, and answers that.
export async function waitForScript(app, script, args, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await app.script(script, ...args);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`still ${JSON.stringify(value)} after ${timeoutMs} ms: ${script}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Waits until the toast's text matches the regular expression `pattern` (its source), and answers the text.
export function waitForToastMatching(app, pattern, timeoutMs = 40_000) {
  return waitForScript(app, (source) => {
    const shown = document.getElementById('notif')?.textContent ?? '';
    return new RegExp(source).test(shown) && shown;
  }, [pattern], timeoutMs);
}

const TEXT_BOOK_MS = 40_000;

// Waits until the named text-page book shows page `page` (1 unless given), its loading done.
export function waitForTextPage(app, name, page = 1) {
  return waitForScript(app, (fileName, number) => state.fileName === fileName && state.currentPage === number
    && !document.getElementById('loading').classList.contains('active')
    && document.querySelector('#txt-viewer .txt-pg-nav span')?.textContent.startsWith(`Page ${number} `), [name, page], TEXT_BOOK_MS);
}

// Opens a text book that is not in the library, waits for its first page and for its save prompt,
// and dismisses the prompt (it lies over the foot of the page).
export async function openTextBook(app, path) {
  await openPath(app, path);
  await waitForTextPage(app, path.split('/').pop());
  await app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), TEXT_BOOK_MS);
  await app.script(() => window.dismissSavePrompt());
}

// Saves a screenshot to the artifacts folder once fonts and the last change's transitions are done; answers its path.
export async function saveScreenshot(app, name) {
  await app.script(() => document.fonts.ready.then(() => new Promise((resolve) => { setTimeout(() => resolve(true), 400); })));
  mkdirSync(ARTIFACTS, { recursive: true });
  const path = join(ARTIFACTS, name);
  writeFileSync(path, await app.screenshot());
  return path;
}

// Waits until the open book's analysis has ended (or was never due: too little text to analyse).
// Every loader takes its last steps (the status line, the marks, the save offer) right after it.
export function waitForAnalysis(app, timeoutMs = 20_000) {
  return waitForScript(app, () => Boolean(state.fullText) && (state.nlp !== null || state.fullText.trim().length < 50), [], timeoutMs);
}

// Chooses a file in the backup dialog's file input, as the file chooser would hand it over.
export function chooseBackup(app, text) {
  return app.script((contents) => {
    const input = document.getElementById('orvel-import-input');
    const transfer = new DataTransfer();
    transfer.items.add(new File([contents], 'library.orvel', { type: 'application/json' }));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, text);
}

// Starts a 10 ms timer chain in the page; its largest gap is how long the page held its thread
// since. `stopTimerChain` ends it and answers that gap in whole milliseconds.
export function startTimerChain(app) {
  return app.script(() => {
    const chain = { last: performance.now(), largest: 0, running: true };
    window.__timerChain = chain;
    const tick = () => {
      const now = performance.now();
      chain.largest = Math.max(chain.largest, now - chain.last - 10);
      chain.last = now;
      if (chain.running) setTimeout(tick, 10);
    };
    setTimeout(tick, 10);
  });
}

export function stopTimerChain(app) {
  return app.script(() => {
    window.__timerChain.running = false;
    return Math.round(window.__timerChain.largest);
  });
}

// WebDriver's codes for the keys the tests press.
export const KEY = {
  control: '\uE009', shift: '\uE008', enter: '\uE007', escape: '\uE00C', tab: '\uE004',
  left: '\uE012', up: '\uE013', right: '\uE014', down: '\uE015', end: '\uE010', home: '\uE011',
};

// Presses the keys in order (a key written as [modifier, key] is held with it), as the keyboard does.
export async function press(app, ...keys) {
  const actions = [];
  for (const key of keys) {
    const chord = Array.isArray(key) ? key : [key];
    for (const k of chord) actions.push({ type: 'keyDown', value: k });
    for (const k of [...chord].reverse()) actions.push({ type: 'keyUp', value: k });
  }
  await app.session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await app.session.command('DELETE', '/actions');
}
