// The header's menu, the page's keys and the command palette in the real program, driven by the
// keyboard and the mouse as a reader would: arrows turn a PDF's page but not while the reader types
// in the palette, Ctrl+B without a book makes nothing, the menu opens and closes by button, keys
// and clicks, and the palette opens from its key, its button and the book title. Screenshots of the
// menu and the palette in each theme are kept.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { KEY, click, openPath, openReader, press, reportFailures, saveScreenshot, waitForAnalysis, waitForScript } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the menu and the palette: ${skip}\n`);

const FIRST_BOOK_TIMEOUT_MS = 40_000;
const pageState = (app) => app.script(() => ({
  page: state.currentPage,
  paletteOpen: document.getElementById('palette').classList.contains('open'),
  menuOpen: document.getElementById('app-menu').classList.contains('open'),
  expanded: document.getElementById('menu-btn').getAttribute('aria-expanded'),
  focus: document.activeElement?.id || document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent.trim().slice(0, 40) || '',
}));

const paletteRows = (app) => app.script(() => [...document.querySelectorAll('#palette-results .pal-row')].map((row) => ({
  label: row.querySelector('.pal-label').textContent,
  selected: row.classList.contains('selected'),
})));

const READER_NEEDS = { needs: ['loadFile'], timeoutMs: FIRST_BOOK_TIMEOUT_MS };

describe('the app menu and the palette without a book', { skip }, () => {
  let app;
  reportFailures(() => app);

  before(async () => {
    app = await launch();
    await openReader(app, READER_NEEDS);
  });
  after(() => app?.close());

  it('makes no bookmark and opens no prompt for Ctrl+B, the toolbar\'s Mark or the palette', async () => {
    await app.script(() => document.body.focus());
    await press(app, [KEY.control, 'b']);
    await click(app, '#hl-btn-mark');
    await app.script(() => window.addBookmark());
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await app.script(() => ({ bookmarks: state.bookmarks.length, prompt: Boolean(document.getElementById('inline-input-dialog')) })),
      { bookmarks: 0, prompt: false });
  });

  it('opens the menu by its button, keeps it open for a setting, closes it by an entry, Escape and a click beside it', async () => {
    await click(app, '#menu-btn');
    let now = await pageState(app);
    assert.equal(now.menuOpen, true);
    assert.equal(now.expanded, 'true');
    assert.equal(now.focus, 'Theme: Light', 'the first enabled entry has the focus');
    // Entries that need a book are dimmed and skipped.
    assert.deepEqual(await app.script(() => {
      const print = document.getElementById('menu-print');
      return [print.disabled, print.getAttribute('aria-disabled')];
    }), [true, 'true']);

    await click(app, '#hl-style-line');
    assert.equal((await pageState(app)).menuOpen, true, 'a setting button leaves the menu open');
    assert.deepEqual(await app.script(() => ['fill', 'line'].map((s) => document.getElementById(`hl-style-${s}`).getAttribute('aria-checked'))), ['false', 'true']);
    await click(app, '#hl-style-fill');

    await app.script(() => {
      window.__backupOpened = 0;
      const open = window.openOrvelBackup;
      window.openOrvelBackup = (...args) => { window.__backupOpened += 1; return open(...args); };
    });
    await click(app, '#app-menu [data-args=\'["openOrvelBackup"]\']');
    assert.equal((await pageState(app)).menuOpen, false, '"Backup & restore (.orvel)" closes the menu');
    assert.equal(await app.script(() => window.__backupOpened), 1);
    await app.script(() => window.closeOrvelBackup());

    await click(app, '#menu-btn');
    await click(app, '#book-title');
    await app.script(() => window.closePalette());
    assert.equal((await pageState(app)).menuOpen, false, 'a click beside the menu closes it');

    await click(app, '#menu-btn');
    await press(app, KEY.end);
    assert.equal((await pageState(app)).focus, 'Copy link', 'End moves to the last enabled entry');
    await press(app, KEY.escape);
    now = await pageState(app);
    assert.deepEqual([now.menuOpen, now.expanded, now.focus], [false, 'false', 'menu-btn'], 'Escape closes the menu and gives the focus back');
  });

  it('opens the menu from the keyboard and moves in it with the arrows', async () => {
    await app.script(() => document.getElementById('menu-btn').focus());
    await press(app, KEY.enter);
    assert.equal((await pageState(app)).menuOpen, true);
    await press(app, KEY.down);
    assert.equal((await pageState(app)).focus, 'Reading progress report', 'the reports come next; they need no book');
    await press(app, KEY.home);
    assert.equal((await pageState(app)).focus, 'Theme: Light');
    await press(app, KEY.up);
    assert.equal((await pageState(app)).focus, 'Copy link', 'ArrowUp from the first entry wraps to the last');
    await press(app, KEY.escape);
  });

  it('opens the palette from Ctrl+K, the ⌘K button and the book title, and closes it back to where the reader was', async () => {
    await app.script(() => document.getElementById('hamburger-btn').focus());
    await press(app, [KEY.control, 'k']);
    let now = await pageState(app);
    assert.deepEqual([now.paletteOpen, now.focus], [true, 'palette-input']);
    // Without a book: the first eight core commands, then the highlight and share commands.
    const labels = (await paletteRows(app)).map((r) => r.label);
    assert.deepEqual(labels, ['Reading mode', 'Toggle sidebar', 'Toggle analysis', 'Library', 'Theme: Light', 'Theme: Sepia',
      'Theme: Dark', 'Font: Lora', 'Rename highlight colours', 'Share Orvel Reader (app)']);
    await press(app, KEY.escape);
    now = await pageState(app);
    assert.deepEqual([now.paletteOpen, now.focus], [false, 'hamburger-btn']);

    await click(app, '#palette-btn');
    assert.equal((await pageState(app)).paletteOpen, true);
    // Beside the dialog, which covers the backdrop's middle.
    await app.session.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x: 8, y: 300, duration: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
    ] }] });
    await app.session.command('DELETE', '/actions');
    assert.equal((await pageState(app)).paletteOpen, false, 'a click on the backdrop closes the palette');

    await click(app, '#book-title');
    assert.equal((await pageState(app)).paletteOpen, true);
    await press(app, KEY.escape);
  });

  it('shows "No matching commands" and a page row', async () => {
    await press(app, [KEY.control, 'k']);
    await app.session.sendKeys(await app.session.findElement('#palette-input'), 'zzzz');
    assert.equal(await app.script(() => document.querySelector('#palette-results .pal-empty')?.textContent), 'No matching commands');
    await press(app, KEY.enter);
    assert.equal((await pageState(app)).paletteOpen, true, 'Enter on an empty list does nothing');
    await app.script(() => { const input = document.getElementById('palette-input'); input.value = ''; input.dispatchEvent(new Event('input')); });
    await app.session.sendKeys(await app.session.findElement('#palette-input'), '12');
    assert.deepEqual(await app.script(() => [...document.querySelectorAll('#palette-results .pal-row')].map((row) => row.textContent)), ['Go to page 12']);
    await press(app, KEY.escape);
  });

  it('keeps screenshots of the menu and the palette in each theme', async () => {
    for (const theme of ['', 'sepia', 'dark']) {
      await app.script((name) => document.documentElement.setAttribute('data-theme', name), theme);
      await click(app, '#menu-btn');
      await saveScreenshot(app, `menu-${theme || 'light'}.png`);
      await press(app, KEY.escape);
      await press(app, [KEY.control, 'k']);
      await saveScreenshot(app, `palette-${theme || 'light'}.png`);
      await press(app, KEY.escape);
    }
    await app.script(() => document.documentElement.setAttribute('data-theme', ''));
  });
});

describe('the keys with a PDF open', { skip }, () => {
  let app;
  reportFailures(() => app);

  before(async () => {
    app = await launch();
    const paths = await makeFixtures(join(app.home, 'books'));
    await openReader(app, READER_NEEDS);
    await openPath(app, paths['outline.pdf']);
    await waitForScript(app, () => state.fileName === 'outline.pdf' && state.totalPages > 3
      && !document.getElementById('loading').classList.contains('active'), [], FIRST_BOOK_TIMEOUT_MS);
    await waitForAnalysis(app);
    // The offer to save holds the keys while it is shown, as every modal does.
    await app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), FIRST_BOOK_TIMEOUT_MS);
    await app.script(() => window.dismissSavePrompt());
    await app.script(() => document.activeElement?.blur());
  });
  after(() => app?.close());

  it('turns the page with the arrows, Ctrl+ArrowRight included', async () => {
    await press(app, KEY.right);
    await waitForScript(app, () => state.currentPage === 2, []);
    await press(app, [KEY.control, KEY.right], KEY.down);
    await waitForScript(app, () => state.currentPage === 4, []);
    await press(app, KEY.left, KEY.up);
    await waitForScript(app, () => state.currentPage === 2, []);
  });

  it('does not turn the page while the reader types in the palette; ArrowDown on the last row stays', async () => {
    await press(app, [KEY.control, 'k']);
    await app.session.sendKeys(await app.session.findElement('#palette-input'), 'zoom');
    await press(app, KEY.left, KEY.right, KEY.down, KEY.down, KEY.down, KEY.down);
    const rows = await paletteRows(app);
    assert.ok(rows.length >= 2);
    assert.equal(rows.findIndex((r) => r.selected), rows.length - 1, 'the last row stays selected');
    assert.equal(await app.script(() => document.getElementById('palette-input').getAttribute('aria-activedescendant')), `pal-row-${rows.length - 1}`);
    assert.equal((await pageState(app)).page, 2);
    await press(app, KEY.escape);
    await press(app, KEY.right);
    await waitForScript(app, () => state.currentPage === 3, []);
  });

  it('runs "Go to page" from a typed number', async () => {
    await press(app, [KEY.control, 'k']);
    await app.session.sendKeys(await app.session.findElement('#palette-input'), `1${KEY.enter}`);
    await waitForScript(app, () => state.currentPage === 1, []);
    assert.equal((await pageState(app)).paletteOpen, false);
  });

  it('with yellow armed, Escape in the palette disarms it and a second Escape closes the palette', async () => {
    await app.script(() => window.highlight('yellow'));
    assert.equal(await app.script(() => window._pendingHighlightColor), 'yellow');
    await press(app, [KEY.control, 'k']);
    await press(app, KEY.escape);
    assert.deepEqual(await app.script(() => [window._pendingHighlightColor, document.getElementById('hl-btn-yellow').classList.contains('active')]), [null, false]);
    assert.equal((await pageState(app)).paletteOpen, true);
    await press(app, KEY.escape);
    assert.equal((await pageState(app)).paletteOpen, false);
  });

  it('shows a highlight label renamed to markup as its text', async () => {
    await app.script(() => window.saveHlLabels({ ...window.getHlLabels(), teal: '<b>' }));
    await press(app, [KEY.control, 'k']);
    assert.ok((await paletteRows(app)).some((row) => row.label === '<b>'));
    await press(app, KEY.escape);
  });

  it('bookmarks the page with Ctrl+B outside fields', async () => {
    await press(app, [KEY.control, 'b']);
    await waitForScript(app, () => Boolean(document.querySelector('#inline-input-dialog input')), []);
    await app.session.sendKeys(await app.session.findElement('#inline-input-dialog input'), KEY.enter);
    await waitForScript(app, () => state.bookmarks.length === 1, []);
  });
});
