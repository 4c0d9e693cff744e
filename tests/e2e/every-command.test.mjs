// Every command the palette shows and every enabled entry of the app menu, run in the real program
// with a PDF and with a text book open: none may throw, reject or log an error. This is where an
// operation called by a name or with arguments that its section does not have shows itself.
// The system's viewers are recording stand-ins, and the native open dialog answers "cancelled".

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openPath, openReader, openTextBook, recordingDesktop, reportFailures, waitForAnalysis, waitForScript } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const BOOK_MS = 40_000;
// Long enough for an operation's asynchronous steps (a report's PDF, a share's text) to end.
const SETTLE_MS = 400;

// Records every error the page reports (a throw, a rejection nobody handles, console.error), and
// makes the native open dialog answer as if the reader cancelled it.
function watchErrors() {
  window.__errors = [];
  const record = (text) => window.__errors.push(text);
  window.addEventListener('error', (event) => record(`error: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) => record(`rejection: ${event.reason?.stack || event.reason}`));
  const original = console.error;
  console.error = (...args) => {
    record(args.map((arg) => (arg instanceof Error ? arg.stack : String(arg))).join(' '));
    original.apply(console, args);
  };
  window.OrvelFiles.openPicker = async () => null;
}

// Closes whatever the last command opened, so that the next one starts from the reading view.
function closeEverything() {
  const closers = ['closePalette', 'closeMenu', 'closeExport', 'closeOrvelBackup', 'closeOrvelHelp', 'closeShareModal',
    'closeHlLabelEditor', 'closeSearch', 'closeLibrary', 'closeXSearch', 'closeConcordance', 'closeEntityPage', 'dismissSavePrompt'];
  for (const name of closers) window[name]?.();
  // The small dialogs close by a click beside their box.
  document.querySelectorAll('#inline-input-dialog, #confirm-dialog').forEach((overlay) => overlay.click());
  if (window.state.readingMode) window.toggleReadingMode();
  if (document.getElementById('tts-bar')?.classList.contains('open')) window.toggleTTSBar();
}

// Each command shown is found by typing its label (the empty query lists only some), together with
// the typed page number's row.
async function runEveryPaletteCommand(app) {
  const rows = await app.script(() => [
    ...window.getPaletteCommands().filter((command) => command.show).map(({ label, sub }) => ({ query: label, label, sub })),
    { query: '2', label: 'Go to page 2', sub: `of ${window.state.totalPages}` },
  ]);
  assert.ok(rows.length > 25, `${rows.length} commands shown`);
  const failures = [];
  for (const { query, label, sub } of rows) {
    const thrown = await app.asyncScript((typed, wanted, wantedSub, done) => {
      window.openPalette();
      const input = document.getElementById('palette-input');
      input.value = typed;
      input.dispatchEvent(new Event('input'));
      const at = [...document.querySelectorAll('#palette-results .pal-row')].findIndex((row) => row.querySelector('.pal-label').textContent === wanted
        && (row.querySelector('.pal-sub')?.textContent ?? '') === wantedSub);
      if (at < 0) return done(`"${wanted}" is not listed for "${typed}"`);
      return Promise.resolve().then(() => window.runPaletteCmd(at)).then(() => done(null), (failure) => done(String(failure?.stack || failure)));
    }, query, label, sub);
    await sleep(SETTLE_MS);
    const errors = await app.script(() => window.__errors.splice(0));
    if (thrown || errors.length) failures.push({ label, thrown, errors });
    await app.script(closeEverything);
  }
  return failures;
}

async function runEveryMenuEntry(app) {
  const entries = await app.script(() => {
    window.toggleMenu();
    const shown = [...document.querySelectorAll('#app-menu [role="menuitem"], #app-menu [role="menuitemradio"]')]
      .map((entry, index) => ({ entry, index }))
      .filter(({ entry }) => entry.getAttribute('aria-disabled') !== 'true' && !entry.disabled && entry.getClientRects().length);
    window.closeMenu();
    return shown.map(({ entry, index }) => ({ index, name: entry.textContent.trim() || entry.getAttribute('aria-label') }));
  });
  assert.ok(entries.length > 10, `${entries.length} entries enabled`);
  const failures = [];
  for (const { index, name } of entries) {
    await app.script((at) => {
      window.toggleMenu();
      document.querySelectorAll('#app-menu [role="menuitem"], #app-menu [role="menuitemradio"]')[at].click();
    }, index);
    await sleep(SETTLE_MS);
    const errors = await app.script(() => window.__errors.splice(0));
    if (errors.length) failures.push({ name, errors });
    await app.script(closeEverything);
  }
  return failures;
}

describe('every command and menu entry', { skip }, () => {
  let app;
  let paths;
  let scratch;
  reportFailures(() => app);

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'orvel-every-command-'));
    const desktop = recordingDesktop(scratch, ['application/pdf', 'x-scheme-handler/https', 'x-scheme-handler/mailto']);
    app = await launch({ env: desktop.env });
    paths = await makeFixtures(join(app.home, 'books'));
    await openReader(app, { needs: ['loadFile'], timeoutMs: BOOK_MS });
    await app.script(watchErrors);
  });
  after(async () => {
    await app?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('runs them with a PDF open', async () => {
    await openPath(app, paths['outline.pdf']);
    await waitForScript(app, () => state.fileName === 'outline.pdf' && !document.getElementById('loading').classList.contains('active'), [], BOOK_MS);
    await waitForAnalysis(app);
    await app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), BOOK_MS);
    await app.script(closeEverything);
    assert.deepEqual(await app.script(() => window.__errors.splice(0)), [], 'errors before the commands ran');
    assert.deepEqual(await runEveryPaletteCommand(app), []);
    assert.deepEqual(await runEveryMenuEntry(app), []);
  });

  // In the library and with a highlight, so that the commands for library books and highlights are shown too.
  it('runs them with a text book of the library open', async () => {
    await openTextBook(app, paths['chaptered.txt']);
    await waitForAnalysis(app);
    await app.script(() => window.saveCurrentToLibAs('local'));
    await waitForScript(app, () => Boolean(state._libId), []);
    await app.script(() => window.state.highlights.push({ id: 1, bookKey: window.getCurrentBookKey(), text: 'a line', color: 'yellow', page: 1, note: '', tags: [], ts: '2026-01-02T00:00:00Z' }));
    assert.deepEqual(await app.script(() => window.__errors.splice(0)), [], 'errors before the commands ran');
    assert.deepEqual(await runEveryPaletteCommand(app), []);
    assert.deepEqual(await runEveryMenuEntry(app), []);
    await sleep(SETTLE_MS);
    assert.deepEqual(await app.script(() => window.__errors.splice(0)), [], 'errors after the last entry');
  });
});
