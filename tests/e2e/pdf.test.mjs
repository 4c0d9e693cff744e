// PDF books in the real program: opened as the start-up file and as dropped files are (read by path
// through the host), drawn with a selectable text layer, turned, zoomed and spread; overlapping and
// failed opens; the size limit. Screenshots of a drawn page are kept in build/artifacts.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, reportFailures, saveScreenshot, waitForScript } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';
import { withPage } from '../fixtures/mupdf-documents.mjs';
import { bandedPageText } from '../../ui/lib/annotations/read-aloud-text.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of PDF books: ${skip}\n`);

// MuPDF's wasm is compiled in the page before the start-up file is handed over.
const FIRST_BOOK_TIMEOUT_MS = 40_000;
const MiB = 1024 * 1024;

// Waits until the named PDF has loaded, its current page drawn with its text layer and the text of
// every page read; the offer to save the new book to the library, which ends every load, is then
// turned down.
async function waitForBook(app, name, timeoutMs = 20_000) {
  await waitForScript(app, (fileName) => {
    const loading = document.getElementById('loading').classList.contains('active');
    const drawn = document.querySelector(`.pdf-page-wrap[data-page="${state.currentPage}"] .pdf-text-layer`);
    return state.fileName === fileName && !loading && Boolean(drawn) && state.pdfDoc !== null && state.fullText !== '';
  }, [name], timeoutMs);
  await new Promise((r) => setTimeout(r, 200));
  await app.script(() => window.dismissSavePrompt?.());
}

// The reader as a user sees it.
function view(app) {
  return app.script(() => ({
    fileName: state.fileName,
    fileType: state.fileType,
    title: document.getElementById('book-title').textContent,
    page: state.currentPage,
    pageBox: document.getElementById('page-input').value,
    total: document.getElementById('page-total').textContent,
    zoom: document.getElementById('zoom-val').textContent,
    pages: [...document.querySelectorAll('#canvas-area .pdf-page-wrap')].map((wrap) => Number(wrap.dataset.page)),
    progress: document.getElementById('progress-bar').style.width,
    dropZoneShown: !document.getElementById('drop-zone').classList.contains('hidden'),
    loading: document.getElementById('loading').classList.contains('active'),
    toast: document.getElementById('notif').classList.contains('show') ? document.getElementById('notif').textContent : '',
  }));
}

// Waits until no render is running and the shown pages have stopped changing.
async function settledView(app, predicate = () => true, timeoutMs = 10_000) {
  let last = null;
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const now = await view(app);
    const same = last && JSON.stringify(now) === JSON.stringify(last);
    const idle = await app.script(() => window.renderingPages.size === 0);
    if (same && idle && predicate(now)) return now;
    if (Date.now() > deadline) throw new Error(`the view did not settle: ${JSON.stringify(now)}`);
    last = now;
    await new Promise((r) => setTimeout(r, 150));
  }
}

// The canvas's drawn pixels: its size, CSS size, and how much of it is ink.
function canvasLook(app, page) {
  return app.script((number) => {
    const canvas = document.querySelector(`.pdf-page-wrap[data-page="${number}"] canvas`);
    const layer = document.querySelector(`.pdf-page-wrap[data-page="${number}"] .pdf-text-layer`);
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let ink = 0;
    let transparent = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] < 128) ink++;
      if (pixels[i + 3] < 255) transparent++;
    }
    const box = canvas.getBoundingClientRect();
    const layerBox = layer.getBoundingClientRect();
    return {
      width: canvas.width,
      height: canvas.height,
      cssWidth: Math.round(box.width),
      inkShare: ink / (pixels.length / 4),
      transparent,
      layerOverCanvas: Math.abs(layerBox.left - box.left) < 1 && Math.abs(layerBox.top - box.top) < 1
        && Math.abs(layerBox.width - box.width) < 1 && Math.abs(layerBox.height - box.height) < 1,
      words: layer.textContent.split(/\s+/).filter(Boolean).length,
    };
  }, page);
}

describe('a PDF book', { skip }, () => {
  let app;
  let folder;
  let books;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-pdf-'));
    books = await makeFixtures(folder);
    // The start-up file's name is in upper case: it is a PDF all the same.
    books['BOOK.PDF'] = join(folder, 'BOOK.PDF');
    copyFileSync(books['outline.pdf'], books['BOOK.PDF']);
    app = await launch({ args: ['--automation', books['BOOK.PDF']] });
    await openReader(app, { engine: true, timeoutMs: FIRST_BOOK_TIMEOUT_MS });
  });
  after(async () => {
    await app?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('opens from the start-up file at page 1, drawn with a text layer over it, titled from its metadata', async () => {
    await waitForBook(app, 'BOOK.PDF', FIRST_BOOK_TIMEOUT_MS);
    const shown = await settledView(app);
    assert.deepEqual(
      { ...shown, zoom: undefined },
      {
        fileName: 'BOOK.PDF', fileType: 'pdf', title: 'The Lantern Road', page: 1, pageBox: '1', total: '/ 11',
        zoom: undefined, pages: [1], progress: '9%', dropZoneShown: false, loading: false, toast: '',
      });
    const look = await canvasLook(app, 1);
    assert.equal(look.transparent, 0, 'the page image is opaque');
    assert.ok(look.inkShare > 0.001 && look.inkShare < 0.2, `the title page shows some ink (${look.inkShare})`);
    assert.ok(look.layerOverCanvas, 'the text layer lies exactly over the image');
    assert.ok(look.words >= 6, `${look.words} words in the text layer`);
    // The first page fills the reading area's width less its margin.
    // (Measured before the page was there: the area had no scroll bar yet.)
    const fit = await app.script(() => ({ area: document.getElementById('canvas-area').offsetWidth, zoom: state.zoom }));
    assert.equal(look.cssWidth, Math.round(fit.zoom * 419.53), 'drawn at the zoom');
    assert.equal(shown.zoom, `${Math.round(fit.zoom * 100)}%`);
    assert.ok(Math.abs(fit.zoom * 419.53 - (fit.area - 64)) < 1, `fitted: zoom ${fit.zoom}, area ${fit.area}`);

    const text = await app.script(() => ({ text: state.fullText, chapters: state.chapterTexts.length, offsets: state.pdfPageOffsets.length }));
    assert.ok(text.text.startsWith('The Lantern Road\n'), text.text.slice(0, 40));
    assert.deepEqual([text.chapters, text.offsets], [11, 11]);
    await saveScreenshot(app, 'pdf-title-page.png');
  });

  it('gives read-aloud the text of the page shown as MuPDF reads it, without the page opening the book itself', async () => {
    await app.script(() => window.goToPage(2));
    await settledView(app, (v) => v.page === 2);
    const spoken = await app.script(() => {
      const { Document } = window.mupdf;
      const open = Document.openDocument;
      let openedHere = 0;
      Document.openDocument = (...args) => {
        openedHere += 1;
        return open.apply(Document, args);
      };
      try {
        return { text: window.getPdfPageText(2), openedHere };
      } finally {
        Document.openDocument = open;
      }
    });
    const expected = withPage(readFileSync(books['BOOK.PDF']), 1, (page) => {
      const structured = page.toStructuredText();
      try {
        return bandedPageText(structured, page.getBounds());
      } finally {
        structured.destroy();
      }
    });
    assert.ok(expected.length > 20, expected);
    assert.deepEqual(spoken, { text: expected, openedHere: 0 });
    await app.script(() => window.goToPage(1));
    await settledView(app, (v) => v.page === 1);
  });

  it('lists its outline in the contents, three levels deep, and follows a row to its page', async () => {
    const rows = await app.script(() => [...document.querySelectorAll('#toc-list .toc-item')]
      .map((row) => ({ text: row.textContent, cls: row.className, follows: row.hasAttribute('data-click') })));
    assert.deepEqual(rows.slice(0, 3), [
      { text: 'Part One: Saltmere', cls: 'toc-item', follows: true },
      { text: 'Chapter 1: The Letter', cls: 'toc-item lvl2', follows: true },
      { text: 'The Morning Tide', cls: 'toc-item lvl3', follows: true },
    ]);
    assert.deepEqual(rows.at(-1), { text: 'Plates', cls: 'toc-item', follows: false });

    await click(app, '#toc-list .toc-item:nth-child(4)');
    const shown = await settledView(app, (v) => v.page === 3);
    assert.deepEqual([shown.pages, shown.pageBox], [[3], '3']);
    const firstWords = await app.script(() => document.querySelector('.pdf-text-layer').textContent.trim().split(/\s+/).slice(0, 5).join(' '));
    assert.equal(firstWords, 'A Seal of Green Wax');
  });

  it('lets the words of the text layer be selected with the pointer', async () => {
    const target = await app.script(() => {
      // Where the engine laid out a word of the layer's text.
      const box = (word) => {
        const run = [...document.querySelectorAll('.pdf-text-layer span')].find((s) => s.textContent.includes(`${word} `));
        const at = run.textContent.indexOf(`${word} `);
        const range = document.createRange();
        range.setStart(run.firstChild, at);
        range.setEnd(run.firstChild, at + word.length);
        return range.getBoundingClientRect();
      };
      return { from: box('Seal'), to: box('Green') };
    });
    // Just inside the first word's left edge, and just past the last word's right edge (in the space
    // that follows it).
    const at = (rect, side) => ({ x: Math.round(side === 'left' ? rect.left + 1 : rect.right + 1), y: Math.round(rect.top + rect.height / 2) });
    const from = at(target.from, 'left');
    const to = at(target.to, 'right');
    await app.session.command('POST', '/actions', {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: from.x, y: from.y, duration: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', x: Math.round((from.x + to.x) / 2), y: to.y, duration: 50 },
          { type: 'pointerMove', x: to.x, y: to.y, duration: 50 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
    await app.session.command('DELETE', '/actions');
    const selected = await app.script(() => window.getSelection().toString());
    assert.equal(selected.replace(/\s+/g, ' ').trim(), 'Seal of Green');
    await saveScreenshot(app, 'pdf-selection.png');
    await app.script(() => window.getSelection().removeAllRanges());
  });

  it('keeps the space between two lines in a selection that runs over a line end', async () => {
    const selected = await app.script(() => {
      // The last word of a line and the first of the next, each in the run of words it is set in.
      const runs = [...document.querySelector('.pdf-text-layer').children];
      const lineEnd = runs.findIndex((run, i) => runs[i + 1]?.getBoundingClientRect().top > run.getBoundingClientRect().bottom);
      const [last, first] = [runs[lineEnd].firstChild, runs[lineEnd + 1].firstChild];
      const lastWord = last.data.trimEnd().split(' ').at(-1);
      const firstWord = first.data.split(' ')[0];
      const range = document.createRange();
      range.setStart(last, last.data.trimEnd().length - lastWord.length);
      range.setEnd(first, firstWord.length);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      const text = { selection: selection.toString(), words: [lastWord, firstWord] };
      selection.removeAllRanges();
      return text;
    });
    assert.equal(selected.selection.trim(), `${selected.words[0]} ${selected.words[1]}`.trim());
  });

  it('turns pages with the toolbar and the page box, within the book', async () => {
    await app.script(() => window.goToPage(1));
    await settledView(app, (v) => v.page === 1);
    await click(app, '[data-click="nextPage"]');
    let shown = await settledView(app, (v) => v.page === 2);
    assert.deepEqual([shown.pages, shown.pageBox, shown.progress], [[2], '2', '18%']);
    await click(app, '[data-click="prevPage"]');
    await click(app, '[data-click="prevPage"]');
    shown = await settledView(app, (v) => v.page === 1);
    assert.deepEqual(shown.pages, [1], 'Previous on page 1 stays there');

    const box = await app.session.findElement('#page-input');
    await app.script(() => { document.getElementById('page-input').value = ''; });
    await app.session.sendKeys(box, '7\n');
    await app.script(() => document.getElementById('page-input').dispatchEvent(new Event('change', { bubbles: true })));
    shown = await settledView(app, (v) => v.page === 7);
    assert.deepEqual([shown.pages, shown.pageBox], [[7], '7']);

    await app.script(() => window.goToPage(999));
    shown = await settledView(app, (v) => v.page === 11);
    assert.deepEqual([shown.pages, shown.progress], [[11], '100%']);
    await click(app, '[data-click="nextPage"]');
    shown = await settledView(app);
    assert.equal(shown.page, 11, 'Next on the last page stays there');
    for (const value of ['abc', '', Number.NaN]) await app.script((v) => window.goToPage(v), value);
    assert.equal((await settledView(app)).page, 11, 'a page that is not a number changes nothing');
  });

  it('zooms in 15 % steps and fits the page back to the width', async () => {
    await app.script(() => window.goToPage(2));
    const before = await settledView(app, (v) => v.page === 2);
    const widthBefore = (await canvasLook(app, 2)).cssWidth;
    await click(app, '#zoom-in-btn');
    await click(app, '#zoom-in-btn');
    const zoomed = await settledView(app, (v) => v.zoom !== before.zoom);
    const zoom = await app.script(() => state.zoom);
    assert.equal(zoomed.zoom, `${Math.round(zoom * 100)}%`);
    assert.equal(Number.parseInt(zoomed.zoom, 10) - Number.parseInt(before.zoom, 10), 30);
    const look = await canvasLook(app, 2);
    assert.equal(look.cssWidth, Math.round(zoom * 419.53));
    assert.ok(look.cssWidth > widthBefore && look.layerOverCanvas);
    assert.deepEqual([zoomed.page, zoomed.pages], [2, [2]], 'zoom redraws the same page');

    for (let i = 0; i < 20; i++) await app.script(() => window.zoomIn());
    assert.equal((await settledView(app)).zoom, '300%');
    for (let i = 0; i < 20; i++) await app.script(() => window.zoomOut());
    assert.equal((await settledView(app)).zoom, '40%');

    const area = await app.script(() => document.getElementById('canvas-area').clientWidth);
    await click(app, '#fit-btn');
    const fitted = await settledView(app, (v) => v.zoom !== '40%');
    const fit = { area, zoom: await app.script(() => state.zoom) };
    assert.ok(Math.abs(fit.zoom * 419.53 - (fit.area - 48)) < 2, `fitted: zoom ${fit.zoom}, area ${fit.area}`);
    assert.deepEqual(fitted.pages, [2]);
  });

  it('starts a page zoomed wider than the reading area at its left edge and scrolls to its right edge', async () => {
    await app.script(() => window.setZoom(3));
    await settledView(app, (v) => v.zoom === '300%');
    const edges = () => app.script(() => {
      const area = document.getElementById('canvas-area');
      const page = area.querySelector('.pdf-page-wrap').getBoundingClientRect();
      const box = area.getBoundingClientRect();
      const style = getComputedStyle(area);
      const inner = { left: box.left + area.clientLeft, right: box.left + area.clientLeft + area.clientWidth };
      return {
        wider: page.width > area.clientWidth,
        fromLeft: page.left - inner.left - Number.parseFloat(style.paddingLeft),
        toRight: inner.right - page.right,
        scrolled: area.scrollLeft,
      };
    });
    const start = await edges();
    assert.ok(start.wider, 'the page is wider than the area');
    assert.deepEqual([Math.round(start.fromLeft), start.scrolled], [0, 0], 'the left edge is shown, after the area\'s padding');
    await app.script(() => { const area = document.getElementById('canvas-area'); area.scrollLeft = area.scrollWidth; });
    const end = await edges();
    assert.ok(end.toRight >= 0, `the right edge can be scrolled to (${end.toRight} px short of the area's edge)`);
    await saveScreenshot(app, 'pdf-wide-page.png');
    await app.script(() => window.fitWidth());
    await settledView(app, (v) => v.zoom !== '300%');
  });

  it('shows two pages in spread mode, stepping two at a time, and the last page alone', async () => {
    await app.script(() => window.goToPage(2));
    await settledView(app, (v) => v.page === 2);
    await click(app, '#spread-btn');
    let shown = await settledView(app, (v) => v.pages.length === 2);
    assert.deepEqual(shown.pages, [2, 3]);
    assert.equal(await app.script(() => document.getElementById('spread-btn').classList.contains('active')), true);
    const [top, below] = await app.script(() => [...document.querySelectorAll('.pdf-page-wrap')].map((w) => w.getBoundingClientRect().top));
    assert.ok(below > top, 'the second page stands below the first');
    await saveScreenshot(app, 'pdf-spread.png');

    await click(app, '[data-click="nextPage"]');
    shown = await settledView(app, (v) => v.page === 4);
    assert.deepEqual(shown.pages, [4, 5]);
    await click(app, '[data-click="prevPage"]');
    await click(app, '[data-click="prevPage"]');
    shown = await settledView(app, (v) => v.page === 1);
    assert.deepEqual(shown.pages, [1, 2], 'Previous from page 2 shows page 1, never page 0');

    await app.script(() => window.goToPage(11));
    shown = await settledView(app, (v) => v.page === 11);
    assert.deepEqual(shown.pages, [11]);
    await click(app, '#spread-btn');
    shown = await settledView(app);
    assert.deepEqual(shown.pages, [11]);
    assert.equal(await app.script(() => state.spreadMode), false);
  });

  it('keeps only the later of two quick render requests', async () => {
    await app.script(() => {
      window.renderPDFPage(3);
      window.renderPDFPage(6);
    });
    let shown = await settledView(app, (v) => v.page === 6);
    assert.deepEqual(shown.pages, [6]);

    // A zoom step and a page turn in one go, in spread mode.
    await app.script(() => window.toggleSpread());
    await settledView(app, (v) => v.pages.length === 2);
    await app.script(() => {
      window.zoomIn();
      window.nextPage();
    });
    shown = await settledView(app, (v) => v.page === 8);
    assert.deepEqual(shown.pages, [8, 9]);
    const counts = await app.script(() => [...document.querySelectorAll('.pdf-page-wrap')].map((w) => w.querySelectorAll('canvas').length));
    assert.deepEqual(counts, [1, 1]);
    await app.script(() => window.toggleSpread());
    await settledView(app, (v) => v.pages.length === 1);
  });

  it('draws the next page ahead, and shows it turned to with what is marked on it by then', async () => {
    // The words of a page as the book's text has them.
    const pageWords = (number) => app.script((n) => {
      const offsets = state.pdfPageOffsets;
      return state.fullText.slice(offsets[n - 1], offsets[n] ?? state.fullText.length).split(/\s+/).filter(Boolean).slice(0, 6);
    }, number);
    const shownWords = (number) => app.script((n) => document.querySelector(`.pdf-page-wrap[data-page="${n}"] .pdf-text-layer`)
      .textContent.split(/\s+/).filter(Boolean).slice(0, 6), number);
    // Pages drawn from here on, by the book's page worker or by the page's own engine.
    await app.script(() => {
      const doc = state.pdfDoc;
      const load = doc.loadPage.bind(doc);
      const post = Worker.prototype.postMessage;
      window.loadedPages = [];
      window.unspyPages = () => {
        Worker.prototype.postMessage = post;
        delete doc.loadPage;
      };
      Worker.prototype.postMessage = function spied(message, ...rest) {
        if (message?.ask === 'draw') window.loadedPages.push(message.number);
        return post.call(this, message, ...rest);
      };
      doc.loadPage = (index) => {
        window.loadedPages.push(index + 1);
        return load(index);
      };
    });
    await app.script(() => window.goToPage(3));
    await settledView(app, (v) => v.page === 3);
    await waitForScript(app, () => window.loadedPages.includes(4), []);

    // Marked while page 4 waits, drawn: the turn paints the mark over it all the same.
    const [word] = await pageWords(4);
    await app.script((text) => {
      state.highlights.push({ id: 41, bookKey: window.getCurrentBookKey(), text, color: 'yellow', page: 4, note: 'ahead', tags: [], ts: '2026-01-02T00:00:00Z' });
      window.loadedPages = [];
    }, word);
    await click(app, '[data-click="nextPage"]');
    await settledView(app, (v) => v.page === 4);
    const turned = await app.script(() => ({
      loadedAtTurn: window.loadedPages.includes(4),
      marks: [...document.querySelectorAll('.pdf-page-wrap[data-page="4"] mark.orvel-hl')].map((mark) => mark.textContent),
      frames: document.querySelectorAll('#canvas-area .pdf-page-wrap').length,
    }));
    assert.deepEqual(turned, { loadedAtTurn: false, marks: [word], frames: 1 });
    assert.deepEqual(await shownWords(4), await pageWords(4));
    await waitForScript(app, () => document.querySelector('.pdf-page-wrap[data-page="4"] .margin-mark-col') !== null, []);

    // The frame is the last page's, drawn again: nothing of page 4 (its margin marks) stays on page 5.
    await click(app, '[data-click="nextPage"]');
    await settledView(app, (v) => v.page === 5);
    assert.deepEqual(await shownWords(5), await pageWords(5));
    assert.equal(await app.script(() => document.querySelectorAll('.margin-mark-col, mark.orvel-hl').length), 0);

    // Zoomed after page 6 was drawn ahead: the turn shows it at the new zoom.
    await waitForScript(app, () => window.loadedPages.includes(6), []);
    const unzoomed = (await view(app)).zoom;
    await app.script(() => window.zoomIn());
    await settledView(app, (v) => v.zoom !== unzoomed);
    await click(app, '[data-click="nextPage"]');
    await settledView(app, (v) => v.page === 6);
    const zoom = await app.script(() => state.zoom);
    const look = await canvasLook(app, 6);
    assert.ok(Math.abs(look.cssWidth - zoom * 419.53) <= 1 && look.layerOverCanvas, `page 6 at zoom ${zoom}: ${look.cssWidth} px`);
    assert.deepEqual(await shownWords(6), await pageWords(6));

    await app.script(() => {
      state.highlights = state.highlights.filter((highlight) => highlight.id !== 41);
      window.unspyPages();
      window.fitWidth();
    });
    await settledView(app);
  });

  it('opens a dropped book in place of the open one, with its own text and contents', async () => {
    await openPath(app, books['pages-30.pdf']);
    await waitForBook(app, 'pages-30.pdf');
    const shown = await settledView(app);
    assert.deepEqual([shown.title, shown.total, shown.page, shown.pages], ['Pages 30', '/ 30', 1, [1]]);
    const contents = await app.script(() => [...document.querySelectorAll('#toc-list .toc-item')].map((row) => row.textContent));
    assert.deepEqual(contents, Array.from({ length: 15 }, (_, i) => `Page ${2 * i + 1}${2 * i + 1}`));
    const record = await app.script(() => ({ offsets: state.pdfPageOffsets.length, chapters: state.chapterTexts.map((c) => c.title) }));
    assert.equal(record.offsets, 30);
    assert.deepEqual(record.chapters, ['Pages 1\u20133', 'Pages 4\u20136', 'Pages 7\u20139', 'Pages 10\u201312', 'Pages 13\u201315',
      'Pages 16\u201318', 'Pages 19\u201321', 'Pages 22\u201324', 'Pages 25\u201327', 'Pages 28\u201330']);
  });

  it('gives the second of two overlapping opens nothing of the first', async () => {
    // The 95-page book is still extracting text when the second one arrives.
    await app.script(async (slow, quick) => {
      const read = async (path) => new File([await window.OrvelNative.readFile(path)], path.split('/').pop());
      const [first, second] = [await read(slow), await read(quick)];
      window.loadFile(first);
      setTimeout(() => window.loadFile(second), 30);
    }, books['pages-95.pdf'], books['word-pages.pdf']);
    await waitForBook(app, 'word-pages.pdf');
    await new Promise((r) => setTimeout(r, 1500));
    const shown = await settledView(app);
    assert.deepEqual([shown.fileName, shown.total, shown.pages, shown.toast], ['word-pages.pdf', '/ 8', [1], '']);
    const record = await app.script(() => ({
      pages: state.totalPages,
      offsets: state.pdfPageOffsets.length,
      chapters: state.chapterTexts.length,
      hasOwnWords: state.fullText.includes('marker word alpha'),
      hasFirstBooksText: state.fullText.includes('of 95'),
      currentBytes: state.currentAB.byteLength,
      currentFile: state.currentFile.name,
      docPages: state.pdfDoc.countPages(),
    }));
    const expectedBytes = statSync(books['word-pages.pdf']).size;
    assert.deepEqual(record, {
      pages: 8, offsets: 8, chapters: 8, hasOwnWords: true, hasFirstBooksText: false,
      currentBytes: expectedBytes, currentFile: 'word-pages.pdf', docPages: 8,
    });
  });

  it('refuses a damaged, a pageless, a looping and a locked PDF with its reason, freeing it and offering nothing to save', async () => {
    const cases = [
      ['truncated.pdf', /^Error opening PDF: .+/],
      ['random-bytes.pdf', /^Error opening PDF: .+/],
      ['pageless.pdf', /^Error opening PDF: the file has no pages$/],
      ['looping-pages.pdf', /^Error opening PDF: the file has no pages$/],
      ['password.pdf', /^This PDF is protected by a password and cannot be opened$/],
    ];
    for (const [name, expected] of cases) {
      // Each document the page's MuPDF opens is kept (the book's worker opens it, the page none),
      // and the books opened and closed in the worker are listed, to see that the refused one was
      // freed; the loading overlay's messages tell how far the load went.
      await app.script(() => {
        const post = Worker.prototype.postMessage;
        window.bookMessagesForTest = [];
        Worker.prototype.postMessage = function spied(message, ...rest) {
          if (message?.open || message?.close) window.bookMessagesForTest.push(message.open ? 'open' : 'close');
          return post.call(this, message, ...rest);
        };
        window.unspyWorkerForTest = () => { Worker.prototype.postMessage = post; };
        state._resumePage = 5;
        document.getElementById('notif').textContent = '';
        const { Document } = window.mupdf;
        const open = Document.openDocument;
        window.openedForTest = [];
        Document.openDocument = (...args) => {
          const doc = open.apply(Document, args);
          window.openedForTest.push(doc);
          return doc;
        };
        window.restoreOpenForTest = () => {
          Document.openDocument = open;
          window.unspyWorkerForTest();
        };
        window.loadMessagesForTest = [];
        const message = document.getElementById('loading-msg');
        window.loadWatchForTest = new MutationObserver(() => window.loadMessagesForTest.push(message.textContent));
        window.loadWatchForTest.observe(message, { childList: true, characterData: true, subtree: true });
      });
      await openPath(app, books[name]);
      const toast = await app.waitFor(() => {
        const shown = document.getElementById('notif');
        return shown.classList.contains('show') && shown.textContent;
      });
      await new Promise((r) => setTimeout(r, 300));
      const after = await view(app);
      const left = await app.script(() => {
        window.restoreOpenForTest();
        window.loadWatchForTest.disconnect();
        return {
          doc: state.pdfDoc,
          openedHere: window.openedForTest.length,
          inWorker: window.bookMessagesForTest.slice(window.bookMessagesForTest.indexOf('open')),
          offered: state._pendingLibrarySave !== null,
          prompt: document.getElementById('save-prompt')?.classList.contains('visible') ?? false,
          extracted: window.loadMessagesForTest.includes('Extracting text\u2026'),
          fileName: state.fileName,
          title: document.getElementById('book-title').textContent,
        };
      });
      assert.match(toast, expected, name);
      assert.deepEqual([after.dropZoneShown, after.loading, after.pages], [true, false, []], name);
      assert.deepEqual(left, {
        doc: null,
        openedHere: 0,
        inWorker: ['open', 'close'],
        offered: false,
        prompt: false,
        extracted: false,
        fileName: '',
        title: 'Drop a book to begin',
      }, name);
    }
    await openPath(app, books['pages-7.pdf']);
    await waitForBook(app, 'pages-7.pdf');
    await new Promise((r) => setTimeout(r, 400));
    const shown = await settledView(app);
    assert.deepEqual([shown.page, shown.pages, shown.dropZoneShown], [1, [1], false], 'the failed open\'s resume page is gone');
  });

  it('opens a PDF that has only an owner password like any other', async () => {
    await app.script(() => window.notify(''));
    await openPath(app, books['owner-password.pdf']);
    await waitForBook(app, 'owner-password.pdf');
    const shown = await settledView(app);
    assert.deepEqual([shown.total, shown.pages, shown.toast], ['/ 1', [1], '']);
    assert.ok((await canvasLook(app, 1)).words > 20);
  });

  it('continues a book at the page it was asked to resume at', async () => {
    await app.script(() => { state._resumePage = 5; });
    await openPath(app, books['pages-7.pdf']);
    await waitForBook(app, 'pages-7.pdf');
    const shown = await settledView(app, (v) => v.page === 5);
    assert.deepEqual(shown.pages, [5]);
    assert.equal(await app.script(() => state._resumePage), null);
  });

  it('refuses a file over 200 MiB, an unknown type and a format without its loader, keeping the open book', async () => {
    const big = join(folder, 'huge.pdf');
    writeFileSync(big, '');
    truncateSync(big, 201 * MiB);
    const cases = [
      [big, 'File too large (>200MB). Try a smaller file.'],
      [books['outline.pdf'].replace('outline.pdf', 'notes'), 'Unsupported file type. Please use PDF, EPUB, TXT or DOCX.'],
      [books['outline.pdf'].replace('outline.pdf', 'backup.orvel'), 'Unsupported file type. Please use PDF, EPUB, TXT or DOCX.'],
    ];
    writeFileSync(cases[1][0], 'plain words');
    writeFileSync(cases[2][0], '{}');
    const epub = Object.keys(books).find((name) => name.endsWith('.epub'));
    if (epub && !(await app.script(() => typeof window.loadEPUB === 'function'))) {
      cases.push([books[epub], 'EPUB books cannot be opened in this version of the reader.']);
    }
    const before = await settledView(app);
    for (const [path, text] of cases) {
      await app.script(() => {
        state._resumePage = 3;
        state._pendingLibraryId = 'some-library-book';
        document.getElementById('notif').textContent = '';
      });
      await openPath(app, path);
      const toast = await app.waitFor(() => document.getElementById('notif').textContent, 10_000);
      assert.equal(toast, text, path);
      const after = await settledView(app);
      assert.deepEqual({ ...after, toast: '' }, { ...before, toast: '' }, `${path}: the open book stays`);
      assert.deepEqual(await app.script(() => [state._resumePage, state._pendingLibraryId]), [null, null], `${path}: nothing left for the next book`);
    }
    rmSync(big);
  });
});
