// In-book search and the typography drawer in the real program: a PDF searched as the user types,
// its hits listed by page, marked in the text layer and gone when the box closes or another book
// opens; hits of a text book marked in its page, an EPUB's listed by chapter and, like a Markdown page's,
// marked and scrolled to on a click; the theme and the
// typography applied to an open EPUB and a text page; and the values kept across a restart.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, openTextBook, reportFailures, waitForScript, waitForToastMatching } from './lib/page-helpers.js';
import { openSettledBook, programWithBooks } from './lib/suite-setup.js';
import { PAGE_WORDS, makeAnnotatedPdf } from '../fixtures/pdf.mjs';
import { SEARCH_WORD } from '../fixtures/epub.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of search and typography: ${skip}\n`);

const READY_MS = 40_000;
const BOOK_MS = 40_000;
const DARK_PAPER = 'rgb(24, 22, 15)';
// Longer than a clicked hit waits to paint its marks on the page it turned to.
const HIT_PAINT_WAIT_MS = 600;

const READER_NEEDS = { needs: ['loadFile'], timeoutMs: READY_MS };

// Opens a PDF or an EPUB, waits for its first page and its text, and turns down the offer to save it.
const openBook = (app, path, kind) => openSettledBook(app, path, {
  kind,
  shows: (name, type) => (type === 'pdf' ? Boolean(document.querySelector('.pdf-page-wrap .textLayer span')) : state.chapterTexts.length > 0),
  timeoutMs: BOOK_MS,
});

// The result list as the user sees it.
function shownResults(app) {
  return app.script(() => ({
    count: document.getElementById('search-count').textContent,
    listShown: getComputedStyle(document.getElementById('search-results')).display !== 'none',
    rows: [...document.querySelectorAll('#search-results .search-result')].map((row) => ({
      place: row.querySelector('.search-result-pg').textContent,
      marked: [...row.querySelectorAll('.search-result-ctx mark')].map((mark) => mark.textContent),
      elements: row.querySelectorAll('.search-result-ctx *').length,
    })),
  }));
}

function searchClosed(app) {
  return app.script(() => ({
    box: getComputedStyle(document.getElementById('search-box')).display,
    rows: document.getElementById('search-results').childElementCount,
    input: document.getElementById('search-input').value,
    count: document.getElementById('search-count').textContent,
    query: state._lastSearch,
    marks: document.querySelectorAll('mark.orvel-search').length,
  }));
}
const CLOSED = { box: 'none', rows: 0, input: '', count: '', query: null, marks: 0 };

// The search marks of a document (the EPUB section's frame, or the text viewer without a section),
// and whether the last of them stands inside the window.
function lastMarkInView(app, sectionIndex) {
  return app.script((index) => {
    const contents = index === null ? null : state.epubRendition.getContents().find((c) => c.sectionIndex === index);
    const root = contents ? contents.document.body : document.getElementById('txt-viewer');
    if (!root) return { marks: [] };
    const marks = [...root.querySelectorAll('mark.orvel-search')];
    const last = marks.at(-1);
    const frame = contents ? [...document.querySelectorAll('#epub-container iframe')].find((f) => f.contentDocument === contents.document) : null;
    const top = (last?.getBoundingClientRect().top ?? NaN) + (frame?.getBoundingClientRect().top ?? 0);
    return { marks: marks.map((mark) => mark.textContent.toLowerCase()), inView: top >= 0 && top < window.innerHeight };
  }, sectionIndex);
}

// The same once the last mark has come into view (a section's frame grows as its styles arrive, and
// the view follows its hit), or as it stands after a while.
async function settledMarks(app, sectionIndex) {
  const deadline = Date.now() + 5_000;
  for (;;) {
    const seen = await lastMarkInView(app, sectionIndex);
    if (seen.inView || Date.now() > deadline) return seen;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Waits until the rendered text layer of the page holds search-hit marks spelling `word` (and the page is the current one).
function waitForLayerMarks(app, page, word, timeoutMs) {
  return waitForScript(app, (number, text) => state.currentPage === number
    && [...document.querySelectorAll(`.pdf-page-wrap .textLayer[data-page="${number}"] mark.orvel-search`)]
      .map((mark) => mark.textContent).join('') === text, [page, word], timeoutMs);
}

describe('in-book search and typography', { skip }, () => {
  const run = programWithBooks(READER_NEEDS);

  it('searches a PDF as the user types, turns to and marks a hit, and closes with the next book', async () => {
    await openBook(run.app, run.books['word-pages.pdf'], 'pdf');
    await run.app.script(() => window.openSearch());
    await waitForScript(run.app, () => document.activeElement?.id === 'search-input', []);
    await run.app.session.sendKeys(await run.app.session.findElement('#search-input'), 'Marker');

    await waitForScript(run.app, (n) => document.getElementById('search-count').textContent === `${n} results found`, [PAGE_WORDS.length]);
    const found = await shownResults(run.app);
    assert.equal(found.listShown, true);
    assert.deepEqual(found.rows.map((row) => row.place), PAGE_WORDS.map((_, i) => `Page ~${i + 1}`));
    assert.ok(found.rows.every((row) => row.marked.join() === 'marker'), JSON.stringify(found.rows));
    await waitForLayerMarks(run.app, 1, 'marker');

    await click(run.app, '#search-results .search-result:nth-child(3)');
    await waitForLayerMarks(run.app, 3, 'marker', 15_000);

    // A new query takes the marks of the last one away first, also those a hit clicked just before
    // was still to paint once its page had turned; an empty one leaves everything.
    await run.app.script((word) => {
      document.querySelector('#search-results .search-result:nth-child(3)').click();
      window.doSearch(word);
    }, PAGE_WORDS[2]);
    await waitForLayerMarks(run.app, 3, PAGE_WORDS[2]);
    await new Promise((resolve) => setTimeout(resolve, HIT_PAINT_WAIT_MS));
    await waitForLayerMarks(run.app, 3, PAGE_WORDS[2]);
    await run.app.script(() => window.doSearch('   '));
    assert.deepEqual((await shownResults(run.app)).rows, [{ place: 'Page ~3', marked: [PAGE_WORDS[2]], elements: 1 }]);
    assert.equal(await run.app.script(() => state._lastSearch), PAGE_WORDS[2]);

    // The font of a PDF is its page image's.
    const fontBefore = await run.app.script(() => [state.fontFamily, localStorage.getItem('orvel_font_family')]);
    await run.app.script(() => window.setFont('Georgia', document.querySelector('.font-opt[data-family="Georgia"]')));
    await waitForToastMatching(run.app, '^Font family applies to EPUB / DOCX / TXT only');
    assert.deepEqual(await run.app.script(() => [state.fontFamily, localStorage.getItem('orvel_font_family'),
      document.querySelector('.font-opt.active')?.dataset.family]), [...fontBefore, 'Lora']);

    await click(run.app, '#search-box .search-close');
    assert.deepEqual(await searchClosed(run.app), CLOSED);

    await run.app.script(() => window.searchForWord('marker'));
    await waitForScript(run.app, () => document.querySelectorAll('#search-results .search-result').length > 0, []);
    await openTextBook(run.app, run.books['paged.txt']);
    assert.deepEqual(await searchClosed(run.app), CLOSED);
  });

  it('finds the words of a PDF\u2019s free-text note and filled field, and marks them in the page\u2019s text layer', async () => {
    const path = join(run.folder, 'annotated.pdf');
    writeFileSync(path, makeAnnotatedPdf());
    await openBook(run.app, path, 'pdf');
    for (const word of ['quokka', 'Wombat']) {
      await run.app.script((query) => window.doSearch(query), word);
      await waitForScript(run.app, () => document.getElementById('search-count').textContent === '1 result found', []);
      assert.deepEqual((await shownResults(run.app)).rows.map((row) => row.place), ['Page ~1'], word);
      await waitForLayerMarks(run.app, 1, word);
    }
    await run.app.script(() => window.closeSearch());
    // The text book the next test searches.
    await openTextBook(run.app, run.books['paged.txt']);
  });

  it('marks a text book\'s hit in its page, and shows a query with "<" as text', async () => {
    await run.app.script(() => window.searchForWord('<b>AS'));
    await waitForScript(run.app, () => document.getElementById('search-count').textContent === '1 result found', []);
    assert.deepEqual((await shownResults(run.app)).rows, [{ place: 'Page ~1', marked: ['<b>as'], elements: 1 }]);
    await click(run.app, '#search-results .search-result');
    await waitForScript(run.app, () => [...document.querySelectorAll('#txt-viewer mark.orvel-search')].map((m) => m.textContent).join('') === '<b>as', []);
    await run.app.script(() => window.closeSearch());
  });

  it('recolours an open text page and EPUB with the dark theme and applies the typography', async () => {
    await run.app.script(() => {
      window.setTheme('dark', document.querySelector('.theme-opt[data-theme-name="dark"]'));
      window.setFontSize('21');
    });
    await waitForScript(run.app, (paper) => getComputedStyle(document.querySelector('#txt-viewer .txt-page')).backgroundColor === paper
      && document.querySelector('#txt-viewer .txt-page').style.fontSize === '21px', [DARK_PAPER]);
    assert.deepEqual(await run.app.script(() => [document.documentElement.getAttribute('data-theme'),
      [...document.querySelectorAll('.theme-opt.active')].map((o) => o.dataset.themeName), document.getElementById('fs-val').textContent]),
    ['dark', ['dark'], '21px']);

    await run.app.script(() => window.setTheme('light'));
    await openBook(run.app, run.books['epub3.epub'], 'epub');
    await run.app.script(() => window.setTheme('dark'));
    await waitForScript(run.app, (paper) => {
      const body = document.querySelector('#epub-container iframe')?.contentDocument?.body;
      return Boolean(body) && getComputedStyle(body).backgroundColor === paper;
    }, [DARK_PAPER]);
    assert.equal(await run.app.script(() => document.querySelectorAll('.theme-opt.active').length), 0, 'no swatch given, none marked');

    await run.app.script(() => window.setFont('Georgia', document.querySelector('.font-opt[data-family="Georgia"]')));
    await waitForScript(run.app, () => getComputedStyle(document.querySelector('#epub-container iframe').contentDocument.body).fontFamily.startsWith('Georgia'), []);

    // An EPUB's hits have no page: their rows name their section.
    await run.app.script(() => window.searchForWord('the'));
    await waitForScript(run.app, () => document.querySelectorAll('#search-results .search-result').length > 1, []);
    assert.deepEqual((await shownResults(run.app)).rows.slice(0, 1).map((row) => row.place), ['Part One: Saltmere']);
    await run.app.script(() => window.closeSearch());
  });

  it('takes the reader to a hit in a later EPUB chapter and in a Markdown page, marked and in view', async () => {
    await openBook(run.app, run.books['three-chapters.epub'], 'epub');
    await run.app.script((word) => window.searchForWord(word), SEARCH_WORD);
    await waitForScript(run.app, () => document.getElementById('search-count').textContent === '3 results found', []);
    // Named by the contents label, else by the chapter's number.
    assert.deepEqual((await shownResults(run.app)).rows.map((row) => row.place), ['The Morning Tide', 'Chapter 3', 'Chapter 3']);
    await click(run.app, '#search-results .search-result:nth-child(3)');
    await waitForScript(run.app, (word) => {
      const contents = state.epubRendition.getContents().find((c) => c.sectionIndex === 2);
      return contents?.document.querySelectorAll('mark.orvel-search').length === 2;
    }, [SEARCH_WORD], 15_000);
    await waitForScript(run.app, () => state.epubRendition.location?.start?.index === 2, []);
    assert.deepEqual(await settledMarks(run.app, 2), { marks: [SEARCH_WORD, SEARCH_WORD], inView: true });
    await run.app.script(() => window.closeSearch());
    assert.equal(await run.app.script(() => state.epubRendition.getContents().reduce((n, c) => n + c.document.querySelectorAll('mark.orvel-search').length, 0)), 0);

    await openPath(run.app, run.books['harbour-log.md']);
    await waitForScript(run.app, () => state.fileName === 'harbour-log.md' && state.fullText.length > 0, [], BOOK_MS);
    await run.app.script(() => window.dismissSavePrompt?.());
    await run.app.script((word) => window.searchForWord(word), SEARCH_WORD);
    await waitForScript(run.app, () => document.getElementById('search-count').textContent === '2 results found', []);
    assert.deepEqual((await shownResults(run.app)).rows.map((row) => row.place), ['Result 1', 'Result 2']);
    assert.equal((await lastMarkInView(run.app, null)).marks.length, 0, 'marked only once a hit is clicked');
    await click(run.app, '#search-results .search-result:nth-child(2)');
    await waitForScript(run.app, () => document.querySelectorAll('#txt-viewer mark.orvel-search').length === 2, []);
    assert.deepEqual(await settledMarks(run.app, null), { marks: [SEARCH_WORD, SEARCH_WORD], inView: true });
    await run.app.script(() => window.closeSearch());
  });

  describe('after a restart', () => {
    let second;
    reportFailures(() => second);

    before(async () => {
      await run.app.script(() => {
        window.setTheme('sepia', document.querySelector('.theme-opt[data-theme-name="sepia"]'));
        window.setFontSize('19');
        window.setLineHeight('2');
        window.setMaxWidth(760);
        window.setFont('IBM Plex Sans', document.querySelector('.font-opt[data-family="IBM Plex Sans"]'));
      });
      await run.app.close();
      second = await launch({ home: run.app.home });
      await openReader(second, READER_NEEDS);
    });
    after(() => second?.close());

    it('keeps the values, and the drawer shows them', async () => {
      await waitForScript(second, () => document.getElementById('fs-val').textContent === '19px', []);
      assert.deepEqual(await second.script(() => ({
        state: [state.theme, state.fontSize, state.lineHeight, state.maxWidth, state.fontFamily],
        stored: ['orvel_font_size', 'orvel_line_height', 'orvel_max_width'].map((key) => localStorage.getItem(key)),
        theme: document.documentElement.getAttribute('data-theme'),
        labels: ['fs-val', 'lh-val', 'mw-val'].map((id) => document.getElementById(id).textContent),
        sliders: ['fs-slider', 'lh-slider', 'mw-slider'].map((id) => document.getElementById(id).value),
        font: [...document.querySelectorAll('.font-opt.active')].map((o) => o.dataset.family),
        swatch: [...document.querySelectorAll('.theme-opt.active')].map((o) => o.dataset.themeName),
      })), {
        state: ['sepia', 19, 2, 760, 'IBM Plex Sans'],
        stored: ['19', '2', '760'],
        theme: 'sepia',
        labels: ['19px', '2.0', '760px'],
        sliders: ['19', '2', '760'],
        font: ['IBM Plex Sans'],
        swatch: ['sepia'],
      });
    });

    it('closes the drawer on a click on the page, not on another toolbar button', async () => {
      const open = () => second.script(() => document.getElementById('type-drawer').classList.contains('open'));
      await click(second, '#type-drawer-btn');
      assert.equal(await open(), true);
      await click(second, '#hl-btn-note');
      assert.equal(await open(), true);
      await click(second, '#book-title');
      assert.equal(await open(), false);
    });
  });
});
