// A long EPUB whose chapter texts are still being read: the reader turns its pages meanwhile, and a
// book opened meanwhile keeps none of its text. A short one shows its first section in one frame,
// dressed in the reader's theme and laid out at the width it keeps, with its contents row and page
// number marked, and lays it out again at the new width when the window narrows; the made-up book
// of the warm-up before it has left nothing behind.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openPath, openReader, reportFailures, waitForScript, waitForTextPage } from './lib/page-helpers.js';
import { makeChapteredEpub } from '../fixtures/epub.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;

const BOOK_MS = 60_000;
// Long enough that its texts are still being read when page 1 shows.
const LONG_BOOK = { chapters: 300, chapterChars: 6000 };
const SHORT_BOOK = { chapters: 4, chapterChars: 8000 };
const NARROWER_PX = 160;
// Longer than the reader's own later passes over a section just shown.
const SETTLE_MS = 1500;
// Longer than the EPUB warm-up after start-up takes.
const WARM_UP_MS = 3000;
const SECOND_TEXT = 'A second book, opened while the first was read.\n\nIts own words alone, about harbours and tides and the keepers of lights.';

describe('an EPUB whose chapter texts are being read', { skip }, () => {
  let app;
  let longBook;
  let shortBook;
  let textBook;
  reportFailures(() => app);

  before(async () => {
    app = await launch();
    await openReader(app, { needs: ['loadEPUB', 'loadTXT'] });
    longBook = join(app.home, 'long.epub');
    shortBook = join(app.home, 'short.epub');
    textBook = join(app.home, 'second.txt');
    writeFileSync(longBook, await makeChapteredEpub(LONG_BOOK));
    writeFileSync(shortBook, await makeChapteredEpub(SHORT_BOOK));
    writeFileSync(textBook, SECOND_TEXT);
    // Whether the frame of the chapter headed "Chapter {n}" is on screen.
    await app.script(() => {
      window.__chapterShown = (n) => [...document.querySelectorAll('#epub-container iframe')]
        .some((frame) => frame.contentDocument?.querySelector('h2')?.textContent === `Chapter ${n}`);
    });
  });
  after(() => app?.close());

  it('shows its first section in one frame, parsed in the reader\'s theme, with its contents row and page number marked', async () => {
    await new Promise((resolve) => setTimeout(resolve, WARM_UP_MS));
    await openPath(app, shortBook);
    await waitForScript(app, () => state.fileName === 'short.epub' && state.fullText !== '' && window.__chapterShown(1), [], BOOK_MS);
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    const shown = await app.script(() => {
      const frames = [...document.querySelectorAll('#epub-container iframe')];
      const doc = frames[0]?.contentDocument;
      const stage = document.querySelector('#epub-container .epub-container');
      return {
        frames: frames.length,
        // Once each, and already in the markup the frame parsed: the frame is laid out in the
        // theme from the start, not laid out again when its dressing comes.
        themeSheets: ['#orvel-theme', '#epubjs-inserted-css-orvel', 'link[data-readium]']
          .map((selector) => [...(doc?.querySelectorAll(selector) ?? [])].filter((sheet) => sheet.textContent || sheet.href).length),
        parsedDressed: ['id="orvel-theme"', 'id="epubjs-inserted-css-orvel"', 'data-readium="default"']
          .every((markup) => frames[0]?.srcdoc.includes(markup)),
        // What epub.js gives a shown section (its canonical link, its viewport, the body's width and
        // side padding) is in the parsed markup too, and once.
        shownAsParsed: ['link[rel="canonical"]', 'meta[name="viewport"]'].map((selector) => doc?.querySelectorAll(selector).length),
        parsedAsShown: ['rel="canonical"', 'name="viewport"', 'box-sizing: border-box'].every((markup) => frames[0]?.srcdoc.includes(markup)),
        // Laid out from the first at the width it keeps: the stage's inner width, less its scroll bar.
        laidOutOnceWide: doc?.body.style.width === `${stage?.clientWidth}px` && frames[0]?.srcdoc.includes(`width: ${stage?.clientWidth}px`),
        activeRows: [...document.querySelectorAll('#toc-list .toc-item.active')].map((row) => row.textContent),
        page: document.getElementById('page-input')?.value,
        // The made-up book the EPUB warm-up showed after start-up is gone, frame and stage.
        framesElsewhere: document.querySelectorAll('iframe').length - frames.length,
      };
    });
    assert.deepEqual(shown, {
      frames: 1,
      themeSheets: [1, 1, 3],
      parsedDressed: true,
      shownAsParsed: [1, 1],
      parsedAsShown: true,
      laidOutOnceWide: true,
      activeRows: ['Chapter 1'],
      page: '1',
      framesElsewhere: 0,
    });
  });

  it('lays its section out again at the stage\'s new width when the window is narrowed', async () => {
    const widths = () => app.script(() => ({
      stage: document.querySelector('#epub-container .epub-container')?.clientWidth,
      body: document.querySelector('#epub-container iframe')?.contentDocument?.body.style.width,
    }));
    const before = await widths();
    const rect = await app.session.command('GET', '/window/rect');
    try {
      await app.session.command('POST', '/window/rect', { width: rect.width - NARROWER_PX, height: rect.height });
      const after = await waitForScript(app, (wider) => {
        const stage = document.querySelector('#epub-container .epub-container')?.clientWidth;
        const body = document.querySelector('#epub-container iframe')?.contentDocument?.body;
        return stage < wider && body?.style.width === `${stage}px` && window.__chapterShown(1) && { stage, text: body.textContent.length > 0 };
      }, [before.stage], BOOK_MS);
      assert.equal(before.body, `${before.stage}px`);
      assert.ok(after.text, 'the section shows again');
    } finally {
      await app.session.command('POST', '/window/rect', { width: rect.width, height: rect.height });
    }
  });

  it('turns its pages before the reading is done, and a book opened meanwhile keeps none of its text', async () => {
    await openPath(app, longBook);
    await waitForScript(app, () => state.fileName === 'long.epub' && window.__chapterShown(1), [], BOOK_MS);
    assert.equal(await app.script(() => state.fullText), '', 'the texts were read before page 1 showed');

    await app.script(() => window.nextPage());
    const turned = await waitForScript(app, () => window.__chapterShown(2) && state.currentPage === 2
      && { textRead: state.fullText !== '' }, [], BOOK_MS);
    assert.deepEqual(turned, { textRead: false }, 'the turn waited for the reading');

    await openPath(app, textBook);
    await waitForTextPage(app, 'second.txt');
    // Time for the first book's reading to have ended, had it gone on.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const after = await app.script(() => ({
      fileName: state.fileName,
      text: state.fullText,
      chapters: (state.chapterTexts ?? []).map((chapter) => chapter.title),
    }));
    assert.equal(after.fileName, 'second.txt');
    assert.equal(after.text.replace(/\s+/g, ' ').trim(), SECOND_TEXT.replace(/\s+/g, ' ').trim());
    assert.ok(!after.chapters.some((title) => /^Chapter \d+$/.test(title)), after.chapters.join(', '));
  });
});
