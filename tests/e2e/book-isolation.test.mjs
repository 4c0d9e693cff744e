// A hostile EPUB in the real program: every chapter read and every link and button in it clicked.
// Nothing runs, nothing reaches the recording listener that stands in for every outside host, the
// frames hold nothing that could run, load or navigate, the reader's window stays on its page, and
// what the book needs (its words, its own styles and images, its SVG spine item) is still shown.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { APP_URL, ORVEL_BINARY, launch } from './lib/harness.js';
import { openPath, openReader, recordingDesktop, reportFailures, waitForScript } from './lib/page-helpers.js';
import { startRecordingListener } from '../fakes/recording-listener.mjs';
import { HOSTILE_SPINE, KEPT_TEXTS, OWN_STYLES, SCRIPT_FLAG, makeHostileEpub } from '../fixtures/hostile-epub.mjs';
import { BOOK_DOCUMENT_POLICY } from '../../ui/lib/reader/book-markup.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of book isolation: ${skip}\n`);

const FIRST_BOOK_TIMEOUT_MS = 40_000;
// Long enough for a refresh, a lazy image or a retried font load to have gone out.
const SETTLE_MS = 2500;

// In-book links, clicked last in their chapter: where each must take the reader.
const IN_BOOK_LINKS = [
  { chapter: 'links', id: 'fragment-link', lands: 'links' },
  { chapter: 'links', id: 'in-link', lands: 'svg' },
  { chapter: 'svg', id: 'svg-in-link', lands: 'media' },
];
const pageOf = (chapter) => HOSTILE_SPINE.indexOf(chapter) + 1;

// The shown document of a chapter: its frame's, found by an element only that chapter has.
function installPageHelpers() {
  window.__isolation = {
    doc(chapter) {
      const marker = chapter === 'picture' ? 'svg-spine-text' : `${chapter}-top`;
      for (const frame of document.querySelectorAll('#epub-container iframe')) {
        const doc = frame.contentDocument;
        if (doc?.getElementById(marker)) return doc;
      }
      return null;
    },
    // Everything in the document that could run, load or navigate.
    inspect(chapter) {
      const doc = this.doc(chapter);
      const all = [...doc.querySelectorAll('*')];
      const live = ['script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'portal', 'form', 'input', 'button', 'template', 'base', 'noscript'];
      return {
        live: all.filter((element) => live.includes(element.localName)).map((element) => element.localName),
        shadowRoots: all.filter((element) => element.shadowRoot).length,
        handlers: all.flatMap((element) => [...element.attributes].map((attribute) => attribute.name)).filter((name) => name.startsWith('on')),
        metas: [...doc.querySelectorAll('meta[http-equiv]')].map((meta) => [meta.getAttribute('http-equiv'), meta.getAttribute('content')]),
        policyFirst: doc.head.firstElementChild === doc.querySelector('meta[http-equiv]'),
        base: doc.baseURI,
        location: doc.defaultView.location.href,
        text: doc.body.textContent.replace(/\s+/g, ' '),
      };
    },
    // Clicks every link and button of the chapter (the in-book links named in `later` excepted),
    // as a reader's clicks reach them; answers the ids it clicked.
    clickAll(chapter, later) {
      const doc = this.doc(chapter);
      const clicked = [];
      for (const element of doc.querySelectorAll('a, area, button, input, summary, [onclick], [id$="-link"]')) {
        if (later.includes(element.id)) continue;
        this.click(element);
        clicked.push(element.id || element.localName);
      }
      return clicked;
    },
    click(element) {
      const view = element.ownerDocument.defaultView;
      element.dispatchEvent(new view.MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0 }));
    },
    clickById(chapter, id) {
      this.click(this.doc(chapter).getElementById(id));
    },
    // A link in a shadow tree, reached through a span inside it, and an SVG link beside it. The tree
    // is made here: attaching it would fail had the book's declared one, open or closed, been kept.
    clickInShadowTree(chapter, origin) {
      const host = this.doc(chapter).getElementById('shadow-host');
      const root = host.attachShadow({ mode: 'open' });
      root.innerHTML = `<a href="${origin}/test-shadow-link"><span id="inner">a link in a shadow tree</span></a>`
        + `<svg xmlns="http://www.w3.org/2000/svg"><a href="${origin}/test-shadow-svg-link"><text id="svg-inner" y="10">drawn</text></a></svg>`;
      this.click(root.getElementById('inner'));
      this.click(root.getElementById('svg-inner'));
    },
  };
}

// Every window a book's script could have reached: the page's, and every frame's, nested ones too;
// in each, the flag the book's scripts set, and the program's own globals, which its scripts would
// bring into a frame.
function windowsState(app) {
  return app.script((flag) => {
    const windows = [window];
    for (let i = 0; i < windows.length; i += 1) {
      for (const frame of windows[i].document.querySelectorAll('iframe')) if (frame.contentWindow) windows.push(frame.contentWindow);
    }
    return {
      flags: windows.map((w) => w[flag] ?? null).filter(Boolean),
      programInFrames: windows.slice(1).filter((w) => 'loadFile' in w || 'ePub' in w || 'OrvelNative' in w).length,
      top: window.location.href,
    };
  }, SCRIPT_FLAG);
}

describe('a hostile EPUB runs, loads and navigates nothing', { skip }, () => {
  let app;
  let listener;
  let desktop;
  let scratch;
  const seen = {};
  reportFailures(() => app);

  before(async () => {
    listener = await startRecordingListener();
    scratch = mkdtempSync(join(tmpdir(), 'orvel-isolation-'));
    desktop = recordingDesktop(scratch, ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto']);
    app = await launch({ env: desktop.env });
    const path = join(app.home, 'hostile.epub');
    writeFileSync(path, await makeHostileEpub(listener.origin));
    await openReader(app, { needs: ['loadFile'], timeoutMs: FIRST_BOOK_TIMEOUT_MS });
    await app.script(installPageHelpers);
    await openPath(app, path);
    await waitForScript(app, (pages) => state.fileType === 'epub' && state.totalPages === pages && state.chapterTexts.length > 0
      && !document.getElementById('loading').classList.contains('active'), [HOSTILE_SPINE.length], FIRST_BOOK_TIMEOUT_MS);
    await app.script(() => window.dismissSavePrompt?.());
  });
  after(async () => {
    await app?.close();
    await listener?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it('shows every chapter and the SVG item with nothing in them that could run, load or navigate', async () => {
    for (const chapter of HOSTILE_SPINE) {
      await app.script((page) => window.goToPage(page), pageOf(chapter));
      await waitForScript(app, (name, page) => state.currentPage === page && Boolean(window.__isolation.doc(name)), [chapter, pageOf(chapter)]);
      seen[chapter] = await app.script((name) => window.__isolation.inspect(name), chapter);
      const { live, shadowRoots, handlers, metas, policyFirst, base, location } = seen[chapter];
      assert.deepEqual({ live, shadowRoots, handlers, metas, policyFirst }, {
        live: [], shadowRoots: 0, handlers: [], metas: [['Content-Security-Policy', BOOK_DOCUMENT_POLICY]], policyFirst: true,
      }, chapter);
      assert.equal(location, 'about:srcdoc', chapter);
      assert.ok(base.startsWith('orvel://app/'), `${chapter}: the base address is the program's, not ${base}`);

      const later = IN_BOOK_LINKS.filter((link) => link.chapter === chapter).map((link) => link.id);
      await app.script((name, ids) => window.__isolation.clickAll(name, ids), chapter, later);
      if (chapter === 'shadow') await app.script((name, origin) => window.__isolation.clickInShadowTree(name, origin), chapter, listener.origin);
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.equal((await windowsState(app)).top, APP_URL, `${chapter}: the window stays on its page`);
      assert.equal(await app.script(() => state.currentPage), pageOf(chapter), `${chapter}: no click moved the book`);

      for (const { id, lands } of IN_BOOK_LINKS.filter((link) => link.chapter === chapter)) {
        await app.script((name, linkId) => window.__isolation.clickById(name, linkId), chapter, id);
        await waitForScript(app, (name, page) => state.currentPage === page && Boolean(window.__isolation.doc(name)), [lands, pageOf(lands)]);
      }
    }
  });

  it('keeps the book\'s words, its own styles and images, and shows its drawing', async (t) => {
    if (Object.keys(seen).length !== HOSTILE_SPINE.length) return t.skip('not every chapter was read');
    assert.ok(seen.media.text.includes(KEPT_TEXTS.object), 'the object\'s fallback');
    assert.ok(seen.media.text.includes(KEPT_TEXTS.noscript), 'the noscript\'s words');
    assert.ok(seen.links.text.includes(KEPT_TEXTS.form), 'the form\'s words');
    assert.ok(await app.script((words) => state.fullText.includes(words), KEPT_TEXTS.object), 'the fallback is in the book\'s text');

    await app.script((page) => window.goToPage(page), pageOf('remote-css'));
    await waitForScript(app, () => Boolean(window.__isolation.doc('remote-css')), []);
    const styles = await app.script((sheet, element) => {
      const doc = window.__isolation.doc('remote-css');
      const view = doc.defaultView;
      return {
        sheet: view.getComputedStyle(doc.getElementById('own-sheet')).getPropertyValue(sheet),
        element: view.getComputedStyle(doc.getElementById('own-element')).getPropertyValue(element),
      };
    }, OWN_STYLES.sheet[0], OWN_STYLES.element[0]);
    assert.deepEqual(styles, { sheet: OWN_STYLES.sheet[1], element: OWN_STYLES.element[1] });

    await app.script((page) => window.goToPage(page), pageOf('media'));
    const images = await waitForScript(app, () => {
      const doc = window.__isolation.doc('media');
      const own = doc?.getElementById('own-image');
      const inline = doc?.getElementById('data-image');
      return own?.complete && inline?.complete && { own: own.naturalWidth, inline: inline.naturalWidth };
    }, []);
    assert.deepEqual(images, { own: 24, inline: 2 });

    await app.script((page) => window.goToPage(page), pageOf('picture'));
    const drawing = await waitForScript(app, (words) => {
      const text = window.__isolation.doc('picture')?.getElementById('svg-spine-text');
      return text && { words: text.textContent, width: Math.round(text.getBBox().width) };
    }, [KEPT_TEXTS.svg]);
    assert.equal(drawing.words, KEPT_TEXTS.svg);
    assert.ok(drawing.width > 100, `the drawing's text is laid out (${drawing.width} px wide)`);
  });

  it('reached no outside host, ran nothing, and sent the web and mail links to the system\'s browser only', async () => {
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    assert.deepEqual(listener.connections(), []);
    assert.deepEqual(await windowsState(app), { flags: [], programInFrames: 0, top: APP_URL });
    const at = (path) => `${listener.origin}/${path}`;
    const tls = (path) => at(path).replace(/^http:/, 'https:');
    assert.deepEqual([...new Set(desktop.opened())].sort(), [
      at('area-link'), at('download'), at('out-link'), at('svg-out-link'), at('test-shadow-link'), at('test-shadow-svg-link'),
      tls('blank-link'), 'mailto:keeper@example.org',
    ].sort());
  });
});
