// The header and the toolbar by keyboard in the real window, with a PDF open: Tab reaches every
// control in the order they stand on the screen, each showing a focus ring in every theme, and the
// icon-only buttons are named by their tips; Ctrl+F opens the in-book search, Ctrl+P prints through
// a recording PDF viewer without the system's print dialog (beside another user's print folder),
// reading mode comes and goes by keys, and Escape disarms an armed highlight colour.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chownSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { KEY, openPath, openReader, press, recordingDesktop, reportFailures, waitForAnalysis, waitForScript, waitForToastMatching } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const BOOK_MS = 40_000;
// The user nobody: the owner of another user's folder.
const OTHER_USER = 65534;

// The header's and the toolbar's shown controls, each bar's sorted by where they stand from left to right.
const onScreenOrder = (app) => app.script(() => {
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  return ['header', 'toolbar'].flatMap((id) => [...document.getElementById(id).querySelectorAll('button, input, select, [tabindex]')]
    .filter((el) => el.tabIndex >= 0 && !el.disabled && shown(el))
    .sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left)
    .map((el) => el.id || el.getAttribute('aria-label') || el.textContent.trim()));
});

// The focused control's name, whether it is in a bar, and whether it draws a ring (an outline or a shadow).
const focused = (app) => app.script(() => {
  const el = document.activeElement;
  const style = getComputedStyle(el);
  const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0 && style.outlineColor !== 'rgba(0, 0, 0, 0)';
  return {
    name: el.id || el.getAttribute('aria-label') || el.textContent.trim(),
    inBars: Boolean(el.closest('#header, #toolbar')),
    ring: outline || style.boxShadow !== 'none',
  };
});

describe('the header and the toolbar by keyboard', { skip }, () => {
  let app;
  let scratch;
  let desktop;
  let temp;
  reportFailures(() => app);

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'orvel-header-keys-'));
    desktop = recordingDesktop(scratch, ['application/pdf']);
    // A second user of the machine: another user's print folder stands in the shared temporary
    // directory, and there is no runtime folder, so the copy goes beside it under this user's number.
    temp = join(scratch, 'tmp');
    mkdirSync(join(temp, 'Orvel'), { recursive: true, mode: 0o755 });
    if (process.getuid() === 0) chownSync(join(temp, 'Orvel'), OTHER_USER, OTHER_USER);
    app = await launch({ env: { ...desktop.env, TMPDIR: temp, XDG_RUNTIME_DIR: '' } });
    const paths = await makeFixtures(join(app.home, 'books'));
    await openReader(app, { needs: ['loadFile'], timeoutMs: BOOK_MS });
    await openPath(app, paths['outline.pdf']);
    await waitForScript(app, () => state.fileName === 'outline.pdf' && !document.getElementById('loading').classList.contains('active'), [], BOOK_MS);
    await waitForAnalysis(app);
    await app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), BOOK_MS);
    await app.script(() => window.dismissSavePrompt());
  });
  after(async () => {
    await app?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('names each icon-only button by its tip', async () => {
    const unnamed = await app.script(() => [...document.querySelectorAll('#header button, #toolbar button')]
      .filter((button) => !button.textContent.trim() && button.dataset.tip)
      // The sidebar button's name says what it does; its tip is shorter.
      .filter((button) => button.id !== 'hamburger-btn' && button.getAttribute('aria-label') !== button.dataset.tip)
      .map((button) => `${button.id}: ${button.getAttribute('aria-label')} / ${button.dataset.tip}`));
    assert.deepEqual(unnamed, []);
  });

  for (const theme of ['light', 'sepia', 'dark']) {
    it(`reaches every control by Tab in on-screen order, each with a focus ring, in the ${theme} theme`, async () => {
      await app.script((name) => window.setTheme(name, document.querySelector(`.theme-opt-${name}`)), theme);
      const expected = await onScreenOrder(app);
      assert.ok(expected.includes('book-title') && expected.includes('zoom-out-btn') && expected.includes('tts-btn'), expected.join(', '));
      await app.script(() => document.activeElement?.blur());
      const reached = [];
      for (let step = 0; step < expected.length + 8; step += 1) {
        await press(app, KEY.tab);
        const now = await focused(app);
        if (now.inBars) reached.push(now);
        else if (reached.length) break;
      }
      assert.deepEqual(reached.map((r) => r.name), expected);
      assert.deepEqual(reached.filter((r) => !r.ring).map((r) => r.name), [], 'controls without a focus ring');
    });
  }

  it('opens the in-book search with Ctrl+F', async () => {
    await app.script(() => document.activeElement?.blur());
    await press(app, [KEY.control, 'f']);
    await waitForScript(app, () => document.activeElement?.id === 'search-input', []);
    await app.script(() => window.closeSearch());
  });

  it('prints with Ctrl+P through the PDF viewer, the system dialog held back', async () => {
    await app.script(() => {
      document.activeElement?.blur();
      window.__printKey = null;
      const watch = (event) => {
        if (event.key !== 'p') return;
        window.__printKey = event.defaultPrevented;
        window.removeEventListener('keydown', watch);
      };
      window.addEventListener('keydown', watch);
    });
    await press(app, [KEY.control, 'p']);
    await waitForToastMatching(app, 'Opened in your PDF viewer');
    assert.equal(await app.script(() => window.__printKey), true, 'the default (the system print dialog) is suppressed');
    const deadline = Date.now() + 10_000;
    while (desktop.opened().length === 0 && Date.now() < deadline) await sleep(100);
    assert.equal(desktop.opened().length, 1);
    assert.match(desktop.opened()[0], /\.pdf$/);
    const copy = desktop.opened()[0].replace(/^file:\/\//, '');
    assert.equal(dirname(decodeURIComponent(copy)), join(temp, `Orvel-${process.getuid()}`));
    assert.deepEqual(readdirSync(join(temp, 'Orvel')), [], 'the other user\'s folder is left alone');
  });

  it('enters reading mode from its button by Enter and leaves it by Escape', async () => {
    await app.script(() => document.getElementById('reading-mode-btn').focus());
    await press(app, KEY.enter);
    await waitForScript(app, () => state.readingMode && document.body.classList.contains('reading-mode'), []);
    await press(app, KEY.escape);
    await waitForScript(app, () => !state.readingMode && !document.body.classList.contains('reading-mode'), []);
  });

  it('disarms the colour armed by Ctrl+Shift+H with Escape, so the next selection makes no highlight', async () => {
    await app.script(() => document.body.focus());
    const before = await app.script(() => state.highlights.length);
    await press(app, [KEY.control, KEY.shift, 'H']);
    await waitForScript(app, () => window._pendingHighlightColor === 'yellow', []);
    await press(app, KEY.escape);
    await waitForToastMatching(app, '^Highlight mode off$');
    assert.equal(await app.script(() => window._pendingHighlightColor), null);
    await app.script(() => {
      const span = [...document.querySelectorAll('.pdf-page-wrap .textLayer span')].find((s) => s.textContent.trim().length > 3);
      const range = document.createRange();
      range.selectNodeContents(span);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      const box = range.getBoundingClientRect();
      span.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: box.right, clientY: box.bottom }));
    });
    await waitForScript(app, () => document.getElementById('sel-toolbar').classList.contains('visible'), []);
    assert.equal(await app.script(() => state.highlights.length), before, 'the selection only offers the toolbar');
    await app.script(() => { getSelection().removeAllRanges(); window.hideSelToolbar(); });
  });
});
