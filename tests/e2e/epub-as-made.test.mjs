// EPUBs as their makers wrote them, in the real window: a spine item in a made-up format shows its
// fallback, one with none says it cannot be shown, a scripted item gives way to its plain twin;
// images from the container's root and from above it, a PSD's fallback image and an obfuscated font
// load (the font's glyphs measured in the frame against the reader's face); an object's fallback
// words stay; vertical writing set on the body (by the EPUB prefixed property) lays out as on the
// root; a fixed height hides no text; a link to a document standing three times in the spine lands
// on its first place; the first creator is the author. A right-to-left book turns forward with the
// left arrow key, and a book under DRM is refused.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { KEY, openPath, openReader, press, reportFailures, waitForScript, waitForToastMatching } from './lib/page-helpers.js';
import {
  AUTHOR, CANNOT_SHOW_TEXT, FALLBACK_TEXT, IMAGE_ALT, OBJECT_FALLBACK_TEXT, RTL_TITLE, SCRIPTLESS_TEXT,
  makeDrmEpub, makeMadeEpub, makeRightToLeftEpub,
} from '../fixtures/epub-package-books.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const BOOK_MS = 60_000;


describe('an EPUB as its makers wrote it', { skip }, () => {
  let app;
  reportFailures(() => app);

  before(async () => {
    app = await launch();
    await openReader(app, { needs: ['loadEPUB'] });
    const books = { 'made.epub': makeMadeEpub, 'rtl.epub': makeRightToLeftEpub, 'drm.epub': makeDrmEpub };
    for (const [name, make] of Object.entries(books)) writeFileSync(join(app.home, name), await make());
    // The shown frame's document that holds an element of that id.
    await app.script(() => {
      window.__frameWith = (id) => [...document.querySelectorAll('#epub-container iframe')]
        .map((frame) => frame.contentDocument).find((doc) => doc?.getElementById(id));
      return true;
    });
    await openPath(app, join(app.home, 'made.epub'));
    await waitForScript(app, () => state.fileName === 'made.epub' && state.fullText !== '' && Boolean(window.__frameWith('in-font')), [], BOOK_MS);
  });
  after(() => app?.close());

  const showPage = (n, id) => app.script((page) => { window.goToPage(page); return true; }, n)
    .then(() => waitForScript(app, (wanted) => Boolean(window.__frameWith(wanted)), [id], BOOK_MS));

  it('loads its images from any address in the container, a PSD\'s fallback, and its obfuscated font', async () => {
    const measured = await waitForScript(app, () => {
      const doc = window.__frameWith('in-font');
      const loaded = ['from-root', 'above-root', 'psd'].map((id) => doc.getElementById(id)).every((image) => image.complete && image.naturalWidth === 24);
      const ratio = doc.getElementById('in-font').getBoundingClientRect().width / doc.getElementById('in-reader-font').getBoundingClientRect().width;
      return loaded && ratio > 1.5 && { ratio, fonts: [...doc.fonts].map((face) => `${face.family} ${face.status}`) };
    }, [], BOOK_MS);
    assert.ok(measured.fonts.includes('BookMono loaded'), measured.fonts.join(', '));
  });

  it('keeps an object\'s fallback words, names the first creator and an image-only contents entry', async () => {
    const shown = await app.script(() => ({
      object: window.__frameWith('object-fallback')?.getElementById('object-fallback')?.textContent,
      author: state.bookAuthor,
      rows: [...document.querySelectorAll('#toc-list .toc-item')].map((row) => row.textContent),
    }));
    assert.deepEqual(shown, { object: OBJECT_FALLBACK_TEXT, author: AUTHOR.replace(/\s+/g, ' '), rows: ['Addresses', IMAGE_ALT, 'Vertical'] });
  });

  it('shows a made-up item\'s fallback, says a JSON item cannot be shown, and shows a scripted item\'s plain twin', async () => {
    await showPage(2, 'fallback');
    assert.equal(await app.script(() => window.__frameWith('fallback').getElementById('fallback').textContent), FALLBACK_TEXT);
    await app.script(() => { window.goToPage(3); return true; });
    await waitForScript(app, (text) => state.currentPage === 3
      && [...document.querySelectorAll('#epub-container iframe')].some((frame) => frame.contentDocument?.body?.textContent.trim() === text), [CANNOT_SHOW_TEXT], BOOK_MS);
    await showPage(4, 'scriptless');
    assert.equal(await app.script(() => window.__frameWith('scriptless').getElementById('scriptless').textContent), SCRIPTLESS_TEXT);
  });

  it('lays vertical writing on the body out as on the root, and gives up a fixed height', async () => {
    await showPage(5, 'vertical');
    const vertical = await app.script(() => {
      const doc = window.__frameWith('vertical');
      const box = doc.getElementById('vertical').getBoundingClientRect();
      // Columns of many characters inside the frame, not a strip of one character each outside it.
      const frame = doc.defaultView.frameElement.getBoundingClientRect();
      return {
        root: getComputedStyle(doc.documentElement).writingMode,
        inside: box.left >= -1 && box.right <= frame.width + 1 && box.bottom <= frame.height + 1,
        perColumn: Math.round(box.height / Number.parseFloat(getComputedStyle(doc.getElementById('vertical')).fontSize)) > 5,
      };
    });
    assert.deepEqual(vertical, { root: 'vertical-rl', inside: true, perColumn: true });
    await showPage(6, 'last');
    const fixed = await app.script(() => {
      const doc = window.__frameWith('last');
      const frame = doc.defaultView.frameElement;
      return { bottomInside: doc.getElementById('last').getBoundingClientRect().bottom <= frame.getBoundingClientRect().height + 1, over300: doc.body.getBoundingClientRect().height > 300 };
    });
    assert.deepEqual(fixed, { bottomInside: true, over300: true });
  });

  it('follows a link to a document that stands three times in the spine to its first place', async () => {
    await showPage(1, 'to-repeated');
    await app.script(() => { window.__frameWith('to-repeated').getElementById('to-repeated').click(); return true; });
    await waitForScript(app, () => Boolean(window.__frameWith('second')), [], BOOK_MS);
    await waitForScript(app, () => state.currentPage === 7 && document.getElementById('page-input').value === '7', [], BOOK_MS);
    await app.script(() => { window.goToPage(8); return true; });
    await waitForScript(app, () => state.currentPage === 8 && document.getElementById('page-input').value === '8', [], BOOK_MS);
  });

  it('turns a right-to-left book forward with the left arrow key and back with the right', async () => {
    await openPath(app, join(app.home, 'rtl.epub'));
    await waitForScript(app, () => state.fileName === 'rtl.epub' && state.fullText !== '' && state.currentPage === 1, [], BOOK_MS);
    const header = await app.script(() => ({ title: document.getElementById('book-title').textContent, dir: document.getElementById('book-title').dir }));
    assert.deepEqual(header, { title: RTL_TITLE, dir: 'auto' });
    await app.script(() => { document.activeElement?.blur(); return true; });
    await press(app, KEY.left);
    await waitForScript(app, () => state.currentPage === 2, [], BOOK_MS);
    await press(app, KEY.right);
    await waitForScript(app, () => state.currentPage === 1, [], BOOK_MS);
    const buttons = await app.script(() => [...document.querySelectorAll('#toolbar [data-click="prevPage"], #toolbar [data-click="nextPage"]')].map((button) => button.dataset.click));
    assert.deepEqual(buttons, ['nextPage', 'prevPage']);
  });

  it('refuses a book whose chapters are encrypted, as a MOBI under DRM is', async () => {
    await openPath(app, join(app.home, 'drm.epub'));
    assert.equal(await waitForToastMatching(app, 'DRM'), 'This book is protected by DRM and cannot be opened.');
  });
});
