// The reader's frame in the real program: its regions, the page's content-security policy, the start
// of the page, the shared chrome (toast, loading overlay, confirm dialog, side panels), the header's
// entry that needs a book, and the three colour themes, of which screenshots are kept in
// build/artifacts for a person to look at.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, reportFailures, saveScreenshot } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the frame: ${skip}\n`);

const APP_ID = 'com.mardenkeep.orvel-reader';

// The window's own size, and a wide one at which the analysis panel stands beside the page.
const WINDOW = { width: 800, height: 600 };
const WIDE = { width: 1280, height: 800 };

// The driver may answer a navigation before the page's deferred scripts have run: wait for them.
async function settingsReady(app) {
  await app.waitFor(() => typeof window.whenSettingsReady === 'function', 40_000);
  return app.script(() => window.whenSettingsReady());
}

// Waits for the transitions and animations of the element to end, so its box is where it stays.
function settled(app, id) {
  return app.script((elementId) => Promise.all(document.getElementById(elementId).getAnimations().map((a) => a.finished)).then(() => true), id);
}

function consoleLines(app, pattern) {
  return app.log().split('\n').filter((line) => pattern.test(line));
}

const CSP_REFUSAL = /Refused to|Content Security Policy/i;

describe('the frame of the reader', { skip }, () => {
  let app;
  reportFailures(() => app);

  before(async () => {
    app = await launch();
    await openReader(app);
  });
  after(() => app?.close());

  it('has the head, the regions in their order and the scripts in theirs', async () => {
    const frame = await app.script(() => {
      const ids = (parent) => [...parent.children]
        .filter((el) => el.tagName !== 'SCRIPT')
        .map((el) => el.id || `.${el.getAttribute('class')}`);
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        viewport: document.querySelector('meta[name="viewport"]')?.content,
        title: document.title,
        app: ids(document.getElementById('app')),
        main: ids(document.getElementById('main')),
        body: ids(document.body).filter((id) => id !== 'confirm-dialog'),
        scripts: [...document.scripts].map((s) => ({
          src: s.getAttribute('src'), type: s.type, defer: s.defer, crossorigin: s.hasAttribute('crossorigin'),
          inHead: s.parentNode === document.head, inline: s.textContent.trim() !== '',
        })),
        lastInBody: document.body.lastElementChild.getAttribute('src'),
        icons: [...document.querySelectorAll('.icon-sprite symbol')].map((s) => s.id),
      };
    });
    assert.deepEqual(
      { lang: frame.lang, charset: frame.charset, viewport: frame.viewport, title: frame.title },
      { lang: 'en', charset: 'UTF-8', viewport: 'width=device-width, initial-scale=1.0', title: 'Orvel Reader' });
    assert.deepEqual(frame.app, ['reading-bar', 'header', 'toolbar', 'statusbar', 'tab-strip', 'main']);
    assert.deepEqual(frame.main, ['sidebar', 'canvas-area', 'panel']);
    assert.deepEqual(frame.body, [
      'app', '.icon-sprite', 'loading', 'export-modal', 'orvel-backup-modal', 'orvel-help-modal', 'resumption-card',
      'save-prompt-backdrop', 'save-prompt', 'concordance-modal', 'entity-page', 'xsearch-modal', 'tag-prompt',
      'library-modal', 'palette-backdrop', 'palette', 'exit-read-btn', 'sel-toolbar', 'word-tooltip', 'notif',
      'tts-bar', 'search-box', 'search-results', 'share-modal', 'pos-chart',
    ]);
    assert.deepEqual(frame.scripts, [
      { src: '/assets/main.js', type: 'module', defer: false, crossorigin: true, inHead: true, inline: false },
      { src: '/app.js', type: '', defer: true, crossorigin: false, inHead: false, inline: false },
      { src: '/cloudsync.js', type: '', defer: true, crossorigin: false, inHead: false, inline: false },
    ]);
    assert.equal(frame.lastInBody, '/cloudsync.js');
    assert.deepEqual(frame.icons, ['ico-open', 'ico-panel', 'ico-zoom-in', 'ico-zoom-out', 'ico-fit', 'ico-prev',
      'ico-next', 'ico-bookmark', 'ico-type', 'ico-spread', 'ico-close', 'ico-refresh', 'ico-reading', 'ico-shelf', 'ico-search',
      'ico-dots', 'ico-sun', 'ico-speaker', 'ico-export', 'ico-download', 'ico-print', 'ico-share', 'ico-chart',
      'ico-tag', 'ico-help', 'ico-x', 'ico-bluesky', 'ico-chat', 'ico-copy']);
  });

  it('holds the containers that the features fill', async () => {
    const missing = await app.script(() => [
      'reading-strip', 'hamburger-btn', 'book-title', 'progress-bar', 'toc-list', 'sessions-section',
      'sessions-chevron', 'session-list', 'drop-zone', 'epub-container', 'txt-viewer', 'ptab-overview',
      'ptab-themes', 'ptab-words', 'ptab-entities', 'ptab-notes', 'stat-bar', 'stat-pct', 'stat-words',
      'loading-bar', 'loading-msg',
    ].filter((id) => !document.getElementById(id)));
    assert.deepEqual(missing, []);
    const shown = await app.script(() => ({
      title: document.getElementById('book-title').textContent,
      tabs: [...document.querySelectorAll('.ptab')].map((t) => [t.textContent, t.classList.contains('active')]),
      loading: document.getElementById('loading-msg').textContent,
    }));
    assert.deepEqual(shown, {
      title: 'Drop a book to begin',
      tabs: [['Overview', true], ['Themes', false], ['Words', false], ['Entities', false], ['Notes', false]],
      loading: 'Opening file…',
    });
  });

  it('binds its controls to operations by name, never by inline handlers', async () => {
    const binding = await app.script(() => ({
      inlineHandlers: [...document.querySelectorAll('*')]
        .flatMap((el) => [...el.attributes].filter((a) => a.name.startsWith('on')).map((a) => `${el.id || el.tagName}@${a.name}`)),
      // A control of an operation still to come names it in data-needs and stays disabled meanwhile.
      unbound: [...document.querySelectorAll('[data-click],[data-input],[data-change]')]
        .filter((el) => !(el.disabled && el.dataset.needs))
        .map((el) => el.dataset.click ?? el.dataset.input ?? el.dataset.change)
        .filter((name) => typeof window[name] !== 'function'),
    }));
    assert.deepEqual(binding, { inlineHandlers: [], unbound: [] });
  });

  it('runs MuPDF\'s WebAssembly under a policy that refuses inline script', async () => {
    const mupdf = await app.waitFor(() => typeof window.mupdf?.Document === 'function' && document.documentElement.dataset.mupdf, 30_000);
    assert.equal(mupdf, 'ready');
    assert.deepEqual(consoleLines(app, CSP_REFUSAL), [], 'the page itself broke its policy');

    const ran = await app.asyncScript((done) => {
      const script = document.createElement('script');
      script.textContent = 'window.inlineScriptRan = true;';
      document.body.append(script);
      const target = document.createElement('div');
      target.setAttribute('onclick', 'window.inlineHandlerRan = true;');
      document.body.append(target);
      target.click();
      setTimeout(() => {
        script.remove();
        target.remove();
        done({ script: window.inlineScriptRan === true, handler: window.inlineHandlerRan === true });
      }, 100);
    });
    assert.deepEqual(ran, { script: false, handler: false });
    const policy = await app.script(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]').content);
    assert.match(policy, /script-src 'self' 'wasm-unsafe-eval';/);
  });

  it('starts with the defaults of the record and no outside stylesheet', async () => {
    const started = await app.script(() => ({
      hosted: window.IS_HOSTED,
      record: {
        fileName: state.fileName, fileType: state.fileType, currentPage: state.currentPage, totalPages: state.totalPages,
        zoom: state.zoom, highlights: state.highlights, bookmarks: state.bookmarks, sidebarOpen: state.sidebarOpen,
        panelOpen: state.panelOpen, noteFilter: state.noteFilter, fontFamily: state.fontFamily, fontSize: state.fontSize,
        lineHeight: state.lineHeight, maxWidth: state.maxWidth, theme: state.theme,
        maps: state.wordFreqMap instanceof Map && state.wordRankMap instanceof Map,
      },
      themeAttribute: document.documentElement.getAttribute('data-theme'),
      stylesheets: [...document.styleSheets].map((sheet) => sheet.href).filter((href) => href && !href.startsWith('orvel://app/')),
    }));
    assert.deepEqual(started, {
      hosted: true,
      record: {
        fileName: '', fileType: null, currentPage: 1, totalPages: 0, zoom: 1, highlights: [], bookmarks: [],
        sidebarOpen: true, panelOpen: true, noteFilter: 'all', fontFamily: 'Lora', fontSize: 17, lineHeight: 1.7,
        maxWidth: 680, theme: 'light', maps: true,
      },
      themeAttribute: '',
      stylesheets: [],
    });
  });

  it('shows and hides the contents sidebar from its two buttons', async () => {
    const look = () => app.script(() => {
      const button = document.getElementById('hamburger-btn');
      return {
        open: state.sidebarOpen,
        collapsed: document.getElementById('sidebar').classList.contains('collapsed'),
        pressed: button.getAttribute('aria-pressed'),
        active: button.classList.contains('active'),
      };
    });
    assert.deepEqual(await look(), { open: true, collapsed: false, pressed: 'true', active: true });
    await click(app, '#sidebar .sidebar-header button');
    assert.deepEqual(await look(), { open: false, collapsed: true, pressed: 'false', active: false });
    await click(app, '#hamburger-btn');
    assert.deepEqual(await look(), { open: true, collapsed: false, pressed: 'true', active: true });
  });

  it('opens the analysis panel as an overlay in the narrow window and switches its tabs', async () => {
    const panel = () => app.script(() => {
      const el = document.getElementById('panel');
      const box = el.getBoundingClientRect();
      return {
        overlay: el.classList.contains('panel-mobile-open'),
        shown: getComputedStyle(el).display !== 'none',
        right: Math.round(box.right),
        width: Math.round(box.width),
        panelOpen: state.panelOpen,
      };
    });
    assert.deepEqual(await panel(), { overlay: false, shown: false, right: 0, width: 0, panelOpen: true });
    await click(app, '#header .hdr-right button');
    await settled(app, 'panel');
    assert.deepEqual(await panel(), { overlay: true, shown: true, right: 800, width: 320, panelOpen: true });

    const tabs = () => app.script(() => ({
      bodies: ['overview', 'themes', 'words', 'entities', 'notes'].filter((t) => !document.getElementById(`ptab-${t}`).hidden),
      active: [...document.querySelectorAll('.ptab.active')].map((t) => t.textContent),
    }));
    await click(app, '.ptab[data-tab="notes"]');
    assert.deepEqual(await tabs(), { bodies: ['notes'], active: ['Notes'] });
    // From the palette, without the tab's button.
    await app.script(() => window.switchPTab('themes'));
    assert.deepEqual(await tabs(), { bodies: ['themes'], active: ['Themes'] });
    await click(app, '.ptab[data-tab="overview"]');
    assert.deepEqual(await tabs(), { bodies: ['overview'], active: ['Overview'] });

    await click(app, '#panel .panel-close-btn');
    assert.equal((await panel()).overlay, false);
  });

  it('shows the loading overlay with its message and bar', async () => {
    const overlay = () => app.script(() => ({
      active: document.getElementById('loading').classList.contains('active'),
      message: document.getElementById('loading-msg').textContent,
      bar: Math.round(document.getElementById('loading-bar').getBoundingClientRect().width),
    }));
    await app.script(() => window.showLoading('Rendering pages…', 40));
    await settled(app, 'loading-bar');
    assert.deepEqual(await overlay(), { active: true, message: 'Rendering pages…', bar: 80 });
    await app.script(() => window.setLoadMsg('Almost there', 250));
    await settled(app, 'loading-bar');
    assert.deepEqual(await overlay(), { active: true, message: 'Almost there', bar: 200 });
    await app.script(() => window.hideLoading());
    assert.deepEqual(await overlay(), { active: false, message: 'Almost there', bar: 200 });
  });

  it('shows one toast at a time, as plain text, and hides it', async () => {
    const toast = () => app.script(() => {
      const el = document.getElementById('notif');
      return { text: el.textContent, shown: el.classList.contains('show'), markup: el.children.length };
    });
    await app.script(() => window.notify('First message'));
    assert.deepEqual(await toast(), { text: 'First message', shown: true, markup: 0 });
    await app.script(() => window.notify('<b>Second</b> message'));
    assert.deepEqual(await toast(), { text: '<b>Second</b> message', shown: true, markup: 0 });
    await app.waitFor(() => !document.getElementById('notif').classList.contains('show'));
  });

  it('asks for confirmation in one dialog at a time', async () => {
    await app.script(() => { window.confirmedBy = []; });
    const confirmWith = (label, opts) => app.script((text, options) => {
      window.showConfirm(text, () => window.confirmedBy.push(text), options);
    }, label, opts);
    const dialog = () => app.script(() => {
      const all = document.querySelectorAll('#confirm-dialog');
      const box = all[0];
      return {
        count: all.length,
        message: box?.querySelector('.confirm-message')?.textContent ?? null,
        buttons: box ? [...box.querySelectorAll('button')].map((b) => [b.textContent, b.className]) : [],
        focused: document.activeElement?.textContent ?? null,
        confirmedBy: window.confirmedBy,
      };
    });

    await confirmWith('Remove this book?\nIts highlights stay.', { confirmLabel: 'Clear all', destructive: true });
    assert.deepEqual(await dialog(), {
      count: 1,
      message: 'Remove this book?\nIts highlights stay.',
      buttons: [['Cancel', 'modal-btn modal-btn-secondary'], ['Clear all', 'modal-btn modal-btn-primary destructive']],
      focused: 'Cancel',
      confirmedBy: [],
    });
    await confirmWith('Integrate the shared notes?', { confirmLabel: 'Integrate', cancelLabel: 'Keep mine' });
    const replaced = await dialog();
    assert.equal(replaced.count, 1);
    assert.equal(replaced.message, 'Integrate the shared notes?');
    assert.deepEqual(replaced.buttons.map(([label]) => label), ['Keep mine', 'Integrate']);
    await click(app, '#confirm-dialog .modal-btn-primary');
    const confirmed = await dialog();
    assert.deepEqual([confirmed.count, confirmed.confirmedBy], [0, ['Integrate the shared notes?']],
      'the replaced dialog\'s callback ran, or the confirmed one\'s did not');

    await confirmWith('Cancelled', {});
    await click(app, '#confirm-dialog .modal-btn-secondary');
    assert.equal((await dialog()).count, 0, 'cancel left the dialog open');
    await confirmWith('Dismissed', {});
    await app.script(() => document.querySelector('#confirm-dialog .confirm-box').click());
    assert.equal((await dialog()).count, 1, 'a click inside the box closed the dialog');
    await app.script(() => document.getElementById('confirm-dialog').click());
    const dismissed = await dialog();
    assert.equal(dismissed.count, 0);
    assert.deepEqual(dismissed.confirmedBy, ['Integrate the shared notes?'], 'a cancel or a dismissal confirmed');
  });

  it('shows the whole of a long toast, on more lines, within the window', async () => {
    // A failure's reason at the length the error-text sanitiser lets through, after its prefix.
    const reason = 'the document could not be parsed because its cross-reference table points past the end of the file at object 1234';
    const long = `Error opening PDF: ${reason.padEnd(120, '.')}`;
    const huge = `Could not open: ${'a very long reason '.repeat(40)}`;
    const look = (text) => app.script((message) => {
      window.notify(message);
      const toast = document.getElementById('notif');
      const box = toast.getBoundingClientRect();
      const style = getComputedStyle(toast);
      const lineHeight = parseFloat(style.lineHeight);
      const textHeight = box.height - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      return {
        lines: Math.round(textHeight / lineHeight),
        cutAcross: toast.scrollWidth > toast.clientWidth + 1,
        cutBelow: toast.scrollHeight > toast.clientHeight + 1,
        inWindow: box.left >= 0 && box.right <= window.innerWidth,
        text: toast.textContent,
        title: toast.title,
        spoken: [toast.getAttribute('role'), toast.getAttribute('aria-live'), toast.getAttribute('aria-atomic')],
      };
    }, text);

    const seen = await look(long);
    assert.ok(seen.lines >= 2, `${seen.lines} line(s)`);
    assert.deepEqual({ ...seen, lines: 0 }, {
      lines: 0, cutAcross: false, cutBelow: false, inWindow: true, text: long, title: long, spoken: ['status', 'polite', 'true'],
    });
    await saveScreenshot(app, 'frame-long-toast.png');

    // Past three lines the toast is cut, and the whole text is there on hover and for screen readers.
    const past = await look(huge);
    assert.deepEqual([past.lines, past.cutAcross, past.inWindow, past.text, past.title], [3, false, true, huge, huge]);
    await app.script(() => window.notify('Short again'));
    assert.equal((await look('Short again')).lines, 1);
  });

  it('shows a toast raised while a dialog is open above the dialog', async () => {
    await app.script(() => {
      window.showConfirm('Delete this folder?', () => {});
      window.notify('Could not open: failed to read the file');
    });
    const onTop = await app.script(() => {
      const box = document.getElementById('notif').getBoundingClientRect();
      return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.id;
    });
    assert.equal(onTop, 'notif');
    await saveScreenshot(app, 'frame-toast-over-dialog.png');
    await app.script(() => document.getElementById('confirm-dialog').remove());
  });

  it('counts the words of the open book once and shows them in the status line', async () => {
    const status = await app.script(() => {
      Object.assign(state, { fullText: 'Call me Ishmael. Some years ago—never mind how long precisely', _cachedWordCount: null });
      window.updateStatus();
      const shown = document.getElementById('stat-words').textContent;
      state.fullText = 'a different text now';
      const cached = window.getCachedWordCount();
      Object.assign(state, { fullText: '', _cachedWordCount: null });
      window.updateStatus();
      return { shown, cached, empty: window.getCachedWordCount(), emptyShown: document.getElementById('stat-words').textContent };
    });
    assert.deepEqual(status, { shown: '11 words', cached: 11, empty: 0, emptyShown: '—' });
  });
});

describe('the entries that need a book', { skip }, () => {
  let app;
  let folder;
  let books;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-frame-'));
    books = await makeFixtures(folder);
    books['empty.pdf'] = join(folder, 'empty.pdf');
    writeFileSync(books['empty.pdf'], '');
    app = await launch();
    await openReader(app, { needs: ['loadPDF'], engine: true, timeoutMs: 30_000 });
  });
  after(async () => {
    await app?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  // The header's save button as the user sees it.
  const saveButton = () => app.script(() => {
    const button = document.getElementById('btn-add-lib');
    return { shown: !button.hidden && button.getBoundingClientRect().width > 0, text: button.textContent.trim(), tip: button.dataset.tip };
  });
  const promptShown = () => app.script(() => document.getElementById('save-prompt').classList.contains('visible'));

  it('offers the header\u2019s "Save" only while a book is open and not in the library', async () => {
    assert.deepEqual(await saveButton(), { shown: false, text: 'Save', tip: 'Save to library' }, 'no book');

    await openPath(app, books['pages-5.pdf']);
    await app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), 30_000);
    await click(app, '#save-prompt .save-prompt-skip');
    assert.equal((await saveButton()).shown, true, 'a new book');

    // The header's button offers the prompt again; saving makes the book a library book.
    await click(app, '#btn-add-lib');
    await app.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'));
    await click(app, '#save-btn-locate');
    await app.waitFor(() => document.getElementById('notif').textContent === 'Location saved to library ✓');
    assert.equal((await saveButton()).shown, false, 'a library book');

    // A book that failed to open is no open book.
    await openPath(app, books['empty.pdf']);
    await app.waitFor(() => document.getElementById('notif').textContent === 'File appears to be empty.');
    assert.equal((await saveButton()).shown, false, 'after a failed open');
    // Nor is it offered by any other way in.
    await app.script(() => {
      window.showSavePrompt();
      window.showSavePromptManual();
    });
    await app.waitFor(() => document.getElementById('notif').textContent === 'Open a book first');
    assert.equal(await promptShown(), false);
  });
});

describe('the three colour themes', { skip }, () => {
  let app;
  reportFailures(() => app);

  before(async () => {
    app = await launch();
    await app.open();
  });
  after(() => app?.close());

  const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
  const THEMES = [
    { stored: 'light', attribute: '', paper: '#faf8f4', paper2: '#f2efe9', ink: '#1a1814', gold: '#b8860b' },
    { stored: 'sepia', attribute: 'sepia', paper: '#f5edd8', paper2: '#ede2c8', ink: '#2a2018', gold: '#b8860b' },
    { stored: 'dark', attribute: 'dark', paper: '#18160f', paper2: '#201e17', ink: '#f0ede6', gold: '#d4a030' },
  ];

  const look = () => app.script(() => ({
    attribute: document.documentElement.getAttribute('data-theme'),
    theme: state.theme,
    page: getComputedStyle(document.body).backgroundColor,
    text: getComputedStyle(document.body).color,
    header: getComputedStyle(document.getElementById('header')).backgroundColor,
    gold: getComputedStyle(document.documentElement).getPropertyValue('--gold').trim(),
  }));

  for (const theme of THEMES) {
    it(`starts in the stored ${theme.stored} theme and recolours the page`, async () => {
      await app.script((value) => localStorage.setItem('orvel_theme', value), theme.stored);
      await openReader(app);
      assert.deepEqual(await look(), {
        attribute: theme.attribute, theme: theme.stored, page: rgb(theme.paper2), text: rgb(theme.ink),
        header: rgb(theme.paper), gold: theme.gold,
      });
      await saveScreenshot(app, `frame-${theme.stored}.png`);
      await app.session.command('POST', '/window/rect', WIDE);
      await saveScreenshot(app, `frame-${theme.stored}-wide.png`);
      await app.session.command('POST', '/window/rect', WINDOW);
    });
  }

  it('restores the light accents when dark gives way to sepia', async () => {
    const accents = await app.script(() => {
      const root = document.documentElement;
      const gold = () => getComputedStyle(root).getPropertyValue('--gold').trim();
      root.setAttribute('data-theme', 'dark');
      const dark = gold();
      root.setAttribute('data-theme', 'sepia');
      return { dark, sepia: gold(), page: getComputedStyle(document.body).backgroundColor };
    });
    assert.deepEqual(accents, { dark: '#d4a030', sepia: '#b8860b', page: rgb('#ede2c8') });
  });
});

describe('a start with damaged settings and an unreachable font service', { skip }, () => {
  let app;
  reportFailures(() => app);

  before(async () => {
    app = await launch();
    await app.open();
    await app.script(() => {
      const damaged = {
        orvel_highlights: '{not json',
        orvel_bookmarks: '{"id":1}',
        orvel_theme: 'neon',
        orvel_font_family: 'Wingdings',
        orvel_font_size: 'huge',
        orvel_line_height: '99',
        orvel_max_width: '12',
        // Nothing listens there: the stylesheet's request fails on the loopback.
        orvel_webfont_service: 'https://127.0.0.2:9',
      };
      for (const [key, value] of Object.entries(damaged)) localStorage.setItem(key, value);
    });
    await app.open();
  });
  after(() => app?.close());

  it('takes the defaults, or the nearest allowed value, for what it cannot use', async () => {
    assert.equal(await settingsReady(app), 'ready');
    const record = await app.script(() => ({
      highlights: state.highlights, bookmarks: state.bookmarks, theme: state.theme,
      attribute: document.documentElement.getAttribute('data-theme'), fontFamily: state.fontFamily,
      fontSize: state.fontSize, lineHeight: state.lineHeight, maxWidth: state.maxWidth,
    }));
    assert.deepEqual(record, {
      highlights: [], bookmarks: [], theme: 'light', attribute: '', fontFamily: 'Lora', fontSize: 17, lineHeight: 2.2, maxWidth: 480,
    });
  });

  it('asks the font service for its stylesheet and goes on with the fallback fonts when it fails', async () => {
    const href = await app.script(() => document.getElementById('webfont-css')?.getAttribute('href'));
    assert.ok(href?.startsWith('https://127.0.0.2:9/css2?family=Lora'), `linked: ${href}`);
    const deadline = Date.now() + 10_000;
    const failed = () => consoleLines(app, /web-font stylesheet could not be loaded/).length > 0;
    while (!failed() && Date.now() < deadline) await sleep(100);
    assert.ok(failed(), 'the stylesheet\'s failure was not noticed');
    const frame = await app.script(() => ({
      sheet: document.getElementById('webfont-css').sheet,
      header: document.getElementById('header').getBoundingClientRect().height,
      font: getComputedStyle(document.body).fontFamily,
    }));
    assert.deepEqual(frame, { sheet: null, header: 48, font: '"IBM Plex Sans", sans-serif' });
  });

  it('stays usable: the chrome answers and the annotations can be stored', async () => {
    await click(app, '#hamburger-btn');
    const used = await app.script(() => {
      window.notify('Still here');
      state.highlights.push({ id: 1, bookKey: 'abc', text: 'kept', color: 'yellow', page: 1 });
      window.persist();
      return {
        sidebarCollapsed: document.getElementById('sidebar').classList.contains('collapsed'),
        toast: document.getElementById('notif').textContent,
        stored: JSON.parse(localStorage.getItem('orvel_highlights')).map((h) => h.text),
      };
    });
    assert.deepEqual(used, { sidebarCollapsed: true, toast: 'Still here', stored: ['kept'] });
    assert.deepEqual(consoleLines(app, CSP_REFUSAL), []);
  });
});

describe('annotations that only the host\'s store kept', { skip }, () => {
  let first;
  let second;
  reportFailures(() => second ?? first);
  after(async () => {
    await first?.close();
    await second?.close();
  });

  const stored = [
    { id: 1700000000001, bookKey: 'abc', text: 'first', color: 'yellow', page: 1 },
    { id: 1700000000002, bookKey: 'abc', text: 'second', color: 'teal', page: 2 },
  ];

  it('come back into the record once the stored settings are restored, and stay through the next write', async () => {
    first = await launch();
    await openReader(first);
    await first.script((records) => {
      localStorage.setItem('orvel_highlights', JSON.stringify(records));
      localStorage.setItem('orvel_webfont_service', 'https://127.0.0.2:9');
    }, stored);
    // The mirror saves in the background: wait until the store's file holds both settings.
    const storeFile = join(first.home, '.local/share', APP_ID, 'orvel-settings.json');
    const deadline = Date.now() + 10_000;
    const saved = () => existsSync(storeFile) && /second/.test(readFileSync(storeFile, 'utf8')) && /127\.0\.0\.2/.test(readFileSync(storeFile, 'utf8'));
    while (!saved() && Date.now() < deadline) await sleep(50);
    assert.ok(saved(), `${storeFile} never held the settings`);
    await first.close();

    // Local storage lost, the store kept: the page starts with empty lists.
    rmSync(join(first.home, '.local/state', APP_ID), { recursive: true, force: true });
    second = await launch({ home: first.home });
    await second.open();
    assert.equal(await settingsReady(second), 'ready');
    const restored = await second.script(() => ({
      highlights: state.highlights.map((h) => h.text),
      webFonts: document.getElementById('webfont-css')?.getAttribute('href')?.split('?')[0] ?? null,
    }));
    assert.deepEqual(restored, { highlights: ['first', 'second'], webFonts: 'https://127.0.0.2:9/css2' });

    const written = await second.script(() => {
      state.highlights.push({ id: 1700000000003, bookKey: 'abc', text: 'third', color: 'rose', page: 3 });
      window.persist();
      return JSON.parse(localStorage.getItem('orvel_highlights')).map((h) => h.text);
    });
    assert.deepEqual(written, ['first', 'second', 'third']);
  });
});
