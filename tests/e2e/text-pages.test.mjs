// Plain-text and DOCX books in the real program: pages and their buttons, text shown as text, the
// contents list, a DOCX's table, image and links, a DOCX converted in a worker or, where that fails,
// on the page, and one overtaken by another book while it is converted; the refused files; hostile
// texts (endless headings, a book on one line) opened while the page answers, and the next book
// after them; and hostile book markup shown on a text page, which runs nothing, loads nothing, takes
// the place of none of the page's elements or members, and covers none of the chrome.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { APP_URL, ORVEL_BINARY, launch } from './lib/harness.js';
import {
  click, openPath, openReader, openTextBook, recordingDesktop, reportFailures, startTimerChain, stopTimerChain, waitForTextPage,
  waitForToastMatching as waitForToast,
} from './lib/page-helpers.js';
import { startRecordingListener } from '../fakes/recording-listener.mjs';
import { makeFixtures } from '../fixtures/index.mjs';
import { makeMobi } from '../fixtures/mobi.mjs';
import { makeFictionBook } from '../fixtures/other-formats.mjs';
import {
  CHAPTERED_TEXT, CHAPTER_TITLES, DOCX_CELLS, DOCX_HEADINGS, PAGED_TEXT, SAFE_LINK, TXT_TITLE, makeParagraphDocx, proseWords,
} from '../fixtures/text-books.mjs';
import { HOSTILE_TEXT_SHAPES, hostileTextSize } from '../fixtures/hostile-text.mjs';
import { MAX_CONTENTS_ROWS, MAX_PAGE_LENGTH, normalizeLineBreaks, paginateText } from '../../ui/lib/reader/text-pages.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of text pages: ${skip}\n`);

const READY_MS = 40_000;
// A hostile text's whole load, its analysis included, on a loaded machine.
const HOSTILE_MS = 180_000;
// Long enough for a refresh, a lazy image or a late handler to have happened.
const SETTLE_MS = 1500;

// What the text viewer shows now.
function shownPage(app) {
  return app.script(() => {
    const viewer = document.getElementById('txt-viewer');
    const [previous, next] = viewer.querySelectorAll('.txt-pg-nav .txt-pg-btn');
    return {
      place: viewer.querySelector('.txt-pg-nav span')?.textContent,
      previous: previous?.disabled,
      next: next?.disabled,
      page: state.currentPage,
      box: document.getElementById('page-input').value,
    };
  });
}

// Every kind of markup that would run, load, navigate, restyle the page, shadow its elements or
// members, call its features or cover its chrome, in a table as a book would have it.
function hostileMarkup(origin) {
  const rows = [
    '<img src="x.png" onerror="window.__canary = \'onerror\'">',
    '<svg onload="window.__canary = \'svg\'"><circle r="3"/></svg>',
    '<iframe srcdoc="<script>parent.__canary = \'srcdoc\'</script>"></iframe>',
    `<base href="${origin}/base/">`,
    `<meta http-equiv="refresh" content="0;url=${origin}/refresh">`,
    `<style>#toolbar { display: none !important } body { background: url(${origin}/style.png) }</style>`,
    `<form action="${origin}/form" id="book-form"><input name="q" value="v" autofocus onfocus="window.__canary = 'focus'"><button>Send</button></form>`,
    '<img name="getElementById" src="y.png"><a name="location">named</a>',
    '<p id="page-input">not the page box</p>',
    '<a id="tab-link" href="jav&#x09;ascript:window.__canary = \'link\'">tabbed script link</a>',
    '<span id="feature-call" data-click="emptyReader">feature call</span>',
    `<img src="${origin}/outside.png"><img srcset="${origin}/set.png 2x">`,
    '<div id="cover-box" style="position: fixed; inset: 0; z-index: 2147483647; background: rgba(200, 0, 0, 0.4)">covering box</div>',
    '<a id="web-link" href="https://example.test/hostile">web link</a>',
    '<a id="anchor-link" href="#far">to the far end</a>',
  ];
  return `<table>${rows.map((cell) => `<tr><td>${cell}</td></tr>`).join('')}</table><div style="height: 3000px"></div><h2 id="far">The far end</h2>`;
}

describe('text pages', { skip }, () => {
  let app;
  let folder;
  let books;
  let listener;
  let desktop;
  reportFailures(() => app);

  before(async () => {
    listener = await startRecordingListener();
    folder = mkdtempSync(join(tmpdir(), 'orvel-text-'));
    books = await makeFixtures(join(folder, 'books'));
    desktop = recordingDesktop(folder, ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto']);
    app = await launch({ env: desktop.env });
    await openReader(app, { needs: ['loadTXT'], timeoutMs: READY_MS });
  });
  after(async () => {
    await app?.close();
    await listener?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('pages 1,250 words as 3 pages, with buttons disabled at either end, and shows markup characters as text', async () => {
    await openTextBook(app, books['paged.txt']);
    assert.equal(await app.script(() => state.bookTitle), TXT_TITLE);
    assert.deepEqual(await shownPage(app), { place: 'Page 1 of 3', previous: true, next: false, page: 1, box: '1' });
    const text = await app.script(() => ({
      shown: document.getElementById('txt-viewer').textContent.includes('Shown <b>as typed</b>'),
      bold: document.querySelectorAll('#txt-viewer b').length,
      total: document.getElementById('page-total').textContent,
    }));
    assert.deepEqual(text, { shown: true, bold: 0, total: '/ 3' });

    // Read to the foot of the page, where its buttons are: the next page opens at its top.
    const scrolled = await app.script(() => {
      const viewer = document.getElementById('txt-viewer');
      viewer.scrollTop = viewer.scrollHeight;
      return viewer.scrollTop;
    });
    assert.ok(scrolled > 0, 'the page does not scroll in its viewer');
    await click(app, '#txt-viewer .txt-pg-btn:last-of-type');
    assert.deepEqual(await shownPage(app), { place: 'Page 2 of 3', previous: false, next: false, page: 2, box: '2' });
    assert.equal(await app.script(() => document.getElementById('txt-viewer').scrollTop), 0);
    await app.script(() => window.goToPage(3));
    assert.deepEqual(await shownPage(app), { place: 'Page 3 of 3', previous: false, next: true, page: 3, box: '3' });
    await app.script(() => window.nextPage());
    assert.equal((await shownPage(app)).page, 3);
  });

  it('turns to a page laid out ahead as to one built at the turn, in the typography and with the marks of the moment', async () => {
    await openTextBook(app, books['paged.txt']);
    // The page after the one shown, once it is laid out ahead (hidden, under the viewer).
    const laidOutAhead = (place, fontSize) => app.waitFor((wanted, size) => [...document.querySelectorAll('.txt-ahead .txt-page')]
      .some((column) => column.querySelector('.txt-pg-nav span')?.textContent === wanted && column.style.fontSize === size), 10_000, place, fontSize);
    const shownColumn = () => app.script(() => {
      const viewer = document.getElementById('txt-viewer');
      const centre = viewer.getBoundingClientRect();
      const atCentre = document.elementFromPoint(centre.left + centre.width / 2, centre.top + centre.height / 2);
      return {
        html: viewer.querySelector('.txt-page').outerHTML,
        fontSize: viewer.querySelector('.txt-page').style.fontSize,
        searchMarks: viewer.querySelectorAll('mark.orvel-search').length,
        atCentre: viewer.contains(atCentre),
        hiddenPages: [...document.querySelectorAll('.txt-ahead')].map((box) => getComputedStyle(box).visibility),
      };
    });

    await app.script(() => window.setFontSize(18));
    await laidOutAhead('Page 2 of 3', '18px');
    await app.script(() => window.setFontSize(22));
    await laidOutAhead('Page 2 of 3', '22px');
    await click(app, '#txt-viewer .txt-pg-btn:last-of-type');
    assert.deepEqual(await shownPage(app), { place: 'Page 2 of 3', previous: false, next: false, page: 2, box: '2' });
    const swapped = await shownColumn();
    assert.equal(swapped.fontSize, '22px', 'the page laid out in the size before was not dropped');
    assert.ok(swapped.atCentre, 'the page shown is not the one on top');
    assert.ok(swapped.hiddenPages.every((visibility) => visibility === 'hidden'), swapped.hiddenPages.join());
    // The same page built at the turn (page 2 is shown, so no page ahead holds it) is the same page.
    await app.script(() => window.renderTxtPage(2));
    assert.equal((await shownColumn()).html, swapped.html);

    const word = await app.script(() => state.txtPages[2].text.split(/\s+/).find((candidate) => candidate.length > 4));
    await app.script((query) => window.doSearch(query), word);
    await laidOutAhead('Page 3 of 3', '22px');
    await app.script(() => window.nextPage());
    assert.equal((await shownPage(app)).page, 3);
    await app.waitFor(() => document.querySelectorAll('#txt-viewer mark.orvel-search').length > 0, 10_000);
    await app.script(() => {
      window.closeSearch();
      window.setFontSize(17);
    });
  });

  it('gives text with Windows line breaks its paragraphs and lists its chapters at the pages holding them', async () => {
    await openTextBook(app, books['chaptered.txt']);
    const contents = await app.script(() => Array.from(document.querySelectorAll('#toc-list .toc-item'),
      (row) => [row.querySelector('.toc-label').textContent, row.querySelector('.toc-pg').textContent]));
    assert.deepEqual(contents, [[CHAPTER_TITLES[0], '1'], [CHAPTER_TITLES[1], '5'], [CHAPTER_TITLES[2], '5']]);
    assert.ok(await app.script(() => document.querySelectorAll('#txt-viewer p').length > 1), 'one paragraph for the whole page');
    await click(app, '#toc-list .toc-item:nth-child(2)');
    assert.equal((await shownPage(app)).place, 'Page 5 of 5');
  });

  it('shows a DOCX with its contents, table and image, its script link without a target, its web link through the opener', async () => {
    await openTextBook(app, books['styled.docx']);
    await app.waitFor(() => Array.from(document.querySelectorAll('#txt-viewer img')).every((image) => image.complete));
    const shown = await app.script(() => ({
      contents: Array.from(document.querySelectorAll('#toc-list .toc-label'), (label) => label.textContent),
      cells: Array.from(document.querySelectorAll('#txt-viewer td'), (cell) => cell.textContent),
      image: document.querySelector('#txt-viewer img')?.naturalWidth,
      links: Array.from(document.querySelectorAll('#txt-viewer a'), (link) => [link.textContent, link.getAttribute('href')]),
      headings: Array.from(document.querySelectorAll('#txt-viewer h1, #txt-viewer h2'), (heading) => heading.textContent),
    }));
    assert.deepEqual(shown, {
      contents: DOCX_HEADINGS,
      cells: DOCX_CELLS.flat(),
      image: 8,
      links: [['a scripted link', null], ['a link to the road', SAFE_LINK]],
      headings: DOCX_HEADINGS,
    });
    for (const index of [1, 2]) await click(app, `#txt-viewer p:nth-of-type(${index + 1}) a`);
    const deadline = Date.now() + 10_000;
    while (!desktop.opened().includes(SAFE_LINK) && Date.now() < deadline) await sleep(100);
    assert.deepEqual(desktop.opened(), [SAFE_LINK]);
    assert.deepEqual(await app.script(() => [window.__docxLinkRan ?? null, location.href]), [null, 'orvel://app/index.html']);
  });

  it('keeps nothing of a long book whose text was still being read or cut when another book was opened', async () => {
    // About 4 MB in 400 chapters: page 1 is shown long before its last page is cut; the MOBI's and
    // the FictionBook's from their first part, long before the rest of the book is read.
    const chapter = proseWords(1500);
    const longBooks = {
      'long.txt': Array.from({ length: 400 }, (_, n) => `Chapter ${n + 1}\n\n${chapter}\n\n`).join(''),
      'long.mobi': makeMobi(`<html><body>${Array.from({ length: 400 }, (_, n) => `<h2>Chapter ${n + 1}</h2><p>${chapter}</p>`).join('')}</body></html>`),
      'long.fb2': makeFictionBook({ sections: Array.from({ length: 200 }, (_, n) => ({ title: `Field ${n + 1}`, paragraphs: [chapter] })) }),
    };
    for (const [name, content] of Object.entries(longBooks)) {
      const long = join(folder, name);
      writeFileSync(long, content);
      await app.script(async (longPath, longName, smallPath) => {
        const [longBytes, smallBytes] = await Promise.all([longPath, smallPath].map((path) => window.OrvelNative.readFile(path)));
        const total = document.getElementById('page-total');
        window.__openedWhileCutting = false;
        // The second book is opened the moment the first one's page 1 stands with its total unknown.
        const watch = new MutationObserver(() => {
          if (total.textContent !== '/ \u2026' || !document.querySelector('#txt-viewer .txt-page')) return;
          watch.disconnect();
          window.__openedWhileCutting = state.txtPages.length;
          window.loadFile(new File([smallBytes], 'chaptered.txt'));
        });
        watch.observe(document.body, { childList: true, characterData: true, subtree: true });
        window.loadFile(new File([longBytes], longName));
      }, long, name, books['chaptered.txt']);
      // The small book's analysis comes after its own load and long after the first one's next slice.
      await app.waitFor(() => state.fileName === 'chaptered.txt' && state.nlp && document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
      await app.script(() => window.dismissSavePrompt());
      const page = await app.script(() => ({
        cutWhenOpened: window.__openedWhileCutting,
        type: state.fileType,
        text: state.fullText,
        pages: state.txtPages.length,
        total: state.totalPages,
        chapters: state.chapterTexts.map(({ title }) => title),
        rows: [...document.querySelectorAll('#toc-list .toc-item .toc-label')].map((row) => row.textContent),
        box: document.getElementById('page-total').textContent,
        place: document.querySelector('#txt-viewer .txt-pg-nav span')?.textContent,
      }));
      assert.ok(page.cutWhenOpened > 0, `${name}: the second book was opened while the first was being read or cut`);
      const expectedPages = paginateText(normalizeLineBreaks(CHAPTERED_TEXT)).length;
      assert.deepEqual(page, {
        cutWhenOpened: page.cutWhenOpened,
        type: 'txt',
        text: normalizeLineBreaks(CHAPTERED_TEXT),
        pages: expectedPages,
        total: expectedPages,
        chapters: CHAPTER_TITLES,
        rows: CHAPTER_TITLES,
        box: `/ ${expectedPages}`,
        place: `Page 1 of ${expectedPages}`,
      }, name);
    }
  });

  it('opens hostile texts (50,000 headings, a book on one line without spaces) with the page answering, then a good book as ever', async (t) => {
    const cases = [
      ['1. Introduction to it', { chapters: 50_000, rows: MAX_CONTENTS_ROWS + 1 }],
      ['one line, no spaces', { chapters: 1, rows: null }],
    ];
    for (const [shape, expected] of cases) {
      const path = join(folder, `${shape.replace(/\W+/g, '-')}.txt`);
      writeFileSync(path, HOSTILE_TEXT_SHAPES[shape](hostileTextSize(shape)));
      await startTimerChain(app);
      await openPath(app, path);
      await waitForTextPage(app, path.split('/').pop());
      // The page answers while the rest of the book is still being read.
      assert.equal(await app.script(() => typeof window.loadFile), 'function');
      await app.waitFor(() => state.nlp && document.getElementById('save-prompt').classList.contains('visible'), HOSTILE_MS);
      const largest = await stopTimerChain(app);
      t.diagnostic(`${shape}: largest timer gap ${largest} ms`);
      await app.script(() => window.dismissSavePrompt());
      const loaded = await app.script(() => ({
        chapters: state.chapterTexts.length,
        rows: document.querySelectorAll('#toc-list .toc-item').length,
        lastRow: document.querySelector('#toc-list .toc-group:last-child .toc-item:last-child .toc-label')?.textContent,
        longestPage: Math.max(...state.txtPages.map((page) => page.text.length)),
      }));
      assert.equal(loaded.chapters, expected.chapters);
      if (expected.rows) {
        assert.equal(loaded.rows, expected.rows);
        assert.equal(loaded.lastRow, `${(expected.chapters - MAX_CONTENTS_ROWS).toLocaleString('en-US')} more chapters: type a page number in the page box`);
      }
      assert.ok(loaded.longestPage <= MAX_PAGE_LENGTH, `a page of ${loaded.longestPage} characters`);

      await openTextBook(app, books['paged.txt']);
      const good = await app.script(() => ({
        title: state.bookTitle,
        text: state.fullText,
        rows: Array.from(document.querySelectorAll('#toc-list .toc-item .toc-label'), (label) => label.textContent),
      }));
      assert.deepEqual(good, { title: TXT_TITLE, text: PAGED_TEXT, rows: ['Page 1', 'Page 2', 'Page 3'] });
      assert.deepEqual(await shownPage(app), { place: 'Page 1 of 3', previous: true, next: false, page: 1, box: '1' });
    }
  });

  // The DOCX worker watched in the page: how it was handed the archive, whether it was ended, and, as
  // `mode` says, ended at once with an error after taking the archive ('fail'), the book opened at
  // `then` the moment it took the archive ('open'), or nothing else ('watch'); 'none': no workers.
  function watchDocxWorker(mode, then = null) {
    return app.script((watchMode, thenPath) => {
      window.__RealWorker ??= window.Worker;
      const seen = { asked: 0, transferred: 0, ended: 0 };
      window.__docxWorker = seen;
      if (watchMode === 'none') {
        window.Worker = undefined;
        return;
      }
      window.Worker = class extends window.__RealWorker {
        constructor(url, options) {
          super(url, options);
          this.docx = String(url).includes('docx-worker');
        }

        postMessage(message, transfer) {
          super.postMessage(message, transfer);
          if (!this.docx) return;
          seen.asked += 1;
          if (message.bytes.byteLength === 0) seen.transferred += 1;
          if (watchMode === 'fail') {
            super.terminate();
            setTimeout(() => this.onerror?.(new ErrorEvent('error', { message: 'the worker was ended' })));
          }
          if (watchMode === 'open') window.OrvelNative.readFile(thenPath).then((bytes) => window.loadFile(new File([bytes], 'chaptered.txt')));
        }

        terminate() {
          if (this.docx) seen.ended += 1;
          super.terminate();
        }
      };
    }, mode, then);
  }
  const restoreWorker = () => app.script(() => {
    window.Worker = window.__RealWorker;
  });
  const docxBook = () => app.script(() => ({
    text: state.fullText,
    title: state.bookTitle,
    pages: state.txtPages.map(({ html, text }) => html || text),
    chapters: state.chapterTexts.map(({ title, pos }) => [title, pos]),
    rows: Array.from(document.querySelectorAll('#toc-list .toc-item .toc-label'), (label) => label.textContent),
  }));
  const refusal = async () => {
    await app.script(() => {
      document.getElementById('notif').textContent = '';
    });
    await openPath(app, books['archive.docx']);
    return waitForToast(app, '^DOCX error: .');
  };

  it('converts a DOCX in a worker handed its archive, and on the page where the worker fails or none can be had, to the same book and refusal', async () => {
    const outcomes = {};
    for (const mode of ['watch', 'fail', 'none']) {
      await watchDocxWorker(mode);
      try {
        await openTextBook(app, books['styled.docx']);
        const book = await docxBook();
        const refused = await refusal();
        const { asked, transferred } = await app.script(() => window.__docxWorker);
        outcomes[mode] = { book, refusal: refused, asked, transferred };
      } finally {
        await restoreWorker();
      }
    }
    assert.deepEqual([outcomes.watch.asked, outcomes.watch.transferred], [2, 2], 'the worker is handed the archive, not a copy');
    assert.equal(outcomes.none.asked, 0);
    assert.ok(outcomes.watch.book.pages.length > 0 && outcomes.watch.book.rows.length > 0);
    assert.match(outcomes.watch.refusal, /^DOCX error: ./);
    for (const mode of ['fail', 'none']) {
      assert.deepEqual(outcomes[mode].book, outcomes.watch.book, mode);
      assert.equal(outcomes[mode].refusal, outcomes.watch.refusal, mode);
    }
  });

  it('keeps nothing of a DOCX whose conversion was under way when another book was opened', async () => {
    const long = join(folder, 'long.docx');
    writeFileSync(long, await makeParagraphDocx(5000, 40));
    await watchDocxWorker('open', books['chaptered.txt']);
    try {
      await openPath(app, long);
      // The long load ends its worker once it sees it has been overtaken; what it had is dropped.
      await app.waitFor(() => window.__docxWorker.asked === 1 && window.__docxWorker.ended === 1, READY_MS);
      await app.waitFor(() => state.fileName === 'chaptered.txt' && state.nlp && document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
    } finally {
      await restoreWorker();
    }
    await app.script(() => window.dismissSavePrompt());
    const expectedPages = paginateText(normalizeLineBreaks(CHAPTERED_TEXT)).length;
    assert.deepEqual(await app.script(() => ({
      type: state.fileType,
      text: state.fullText,
      pages: state.txtPages.length,
      chapters: state.chapterTexts.map(({ title }) => title),
      place: document.querySelector('#txt-viewer .txt-pg-nav span')?.textContent,
    })), {
      type: 'txt', text: normalizeLineBreaks(CHAPTERED_TEXT), pages: expectedPages, chapters: CHAPTER_TITLES, place: `Page 1 of ${expectedPages}`,
    });
  });

  it('refuses a legacy Word file and a ZIP that is no DOCX, in their own words', async () => {
    await openPath(app, books['legacy.doc']);
    await waitForToast(app, '^Legacy \\.doc files are not supported\\. Please save the document as \\.docx and try again\\.$');
    await openPath(app, books['archive.docx']);
    await waitForToast(app, '^DOCX error: .');
    assert.deepEqual(await app.script(() => [state.fileName, state.txtPages.length]), ['', 0]);
  });

  it('runs and loads nothing of hostile markup, which shadows nothing and covers none of the chrome', async () => {
    const opened = desktop.opened().length;
    await openTextBook(app, books['paged.txt']);
    // As a DOCX page (or an HTML book) is shown: its markup is cleaned and inserted by the renderer.
    await app.script((markup) => {
      state.txtPages = [{ type: 'html', text: '', html: markup }];
      state.totalPages = 1;
      window.renderTxtPage(1);
    }, hostileMarkup(listener.origin));
    await sleep(SETTLE_MS);
    const page = await app.script(() => {
      const viewer = document.getElementById('txt-viewer');
      const button = document.getElementById('hamburger-btn').getBoundingClientRect();
      const atButton = document.elementFromPoint(button.left + button.width / 2, button.top + button.height / 2);
      return {
        canary: window.__canary ?? null,
        baseURI: document.baseURI,
        location: location.href,
        getElementById: typeof document.getElementById,
        pageBox: document.getElementById('page-input').localName,
        named: typeof document.location === 'object' && document.location.href === location.href,
        live: Array.from(viewer.querySelectorAll('script, iframe, base, meta, style, link, form, input, button:not(.txt-pg-btn)'), (element) => element.localName),
        toolbar: getComputedStyle(document.getElementById('toolbar') ?? document.body).display !== 'none',
        buttonReached: Boolean(atButton?.closest('#hamburger-btn')),
        coverShown: document.getElementById('in-book-cover-box') !== null,
        fileName: state.fileName,
      };
    });
    assert.deepEqual(page, {
      canary: null, baseURI: APP_URL, location: APP_URL, getElementById: 'function', pageBox: 'input', named: true, live: [],
      toolbar: true, buttonReached: true, coverShown: true, fileName: 'paged.txt',
    });

    // The chrome takes a real click; the book's links neither run nor navigate.
    const sidebarOpen = await app.script(() => state.sidebarOpen);
    await click(app, '#hamburger-btn');
    assert.equal(await app.script(() => state.sidebarOpen), !sidebarOpen);
    await click(app, '#hamburger-btn');
    // The covering box lies over the page's own links, so they are clicked as the book's own
    // script would click them (a click event on the link, whose default would follow it).
    for (const id of ['tab-link', 'feature-call', 'web-link', 'anchor-link']) {
      await app.script((linkId) => {
        document.getElementById(linkId).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0 }));
      }, `in-book-${id}`);
    }
    await sleep(SETTLE_MS);
    const after = await app.script(() => ({
      canary: window.__canary ?? null,
      location: location.href,
      fileName: state.fileName,
      farInView: (() => {
        const far = document.getElementById('in-book-far').getBoundingClientRect();
        return far.top >= 0 && far.top < window.innerHeight;
      })(),
    }));
    assert.deepEqual(after, { canary: null, location: APP_URL, fileName: 'paged.txt', farInView: true });
    const deadline = Date.now() + 10_000;
    while (desktop.opened().length === opened && Date.now() < deadline) await sleep(100);
    assert.deepEqual(desktop.opened().slice(opened), ['https://example.test/hostile']);
    assert.deepEqual(listener.connections(), []);
  });
});
