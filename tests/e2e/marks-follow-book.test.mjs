// Marks and lists belong to the open book, in the real program: the highlight on the page a PDF, a
// text book and an EPUB open at is painted after a restart (the page is drawn before the book's
// content hash, its records' key, is known); ✕ on a shared bundle's copy of a highlight leaves the
// reader's own highlight of the same id; closing the in-book search keeps the highlight marks inside
// and around its hits; the lists of an HTML, Markdown or CBZ book opened after a bookmarked text book
// show none of the text book's records.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, reportFailures, waitForScript, waitForTextPage } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';
import { openSettledBook, programWithBooks } from './lib/suite-setup.js';
import { zipOf } from '../fixtures/orvl-archives.mjs';
import { proseWords } from '../fixtures/text-books.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of marks that follow their book: ${skip}\n`);

const BOOK_MS = 40_000;
const MARK_MS = 10_000;
const SLOW_HASH_MS = 2_000;
const READER_NEEDS = { needs: ['loadFile', 'loadOrvlBundle'], timeoutMs: BOOK_MS };

// A text book whose second page opens with a sentence of its own (pages are 600 words).
const SENTENCE = 'The keeper of the north light counted every ship that passed the reef.';
const SEARCH_TEXT = `${proseWords(600)}\n\n${SENTENCE}\n\n${proseWords(200)}\n`;

// Opens a book, waits until its loading is over and its content hash known, and turns down the
// offer to save it.
const openBook = (app, path) => openSettledBook(app, path, { shows: () => Boolean(state._contentHash), timeoutMs: BOOK_MS });

// The page the open book shows: the PDF's text layer of the current page, the text viewer, or the
// body of the EPUB section on screen.
function installPageRoot(app) {
  return app.script(() => {
    window.__shownPage = () => {
      if (state.fileType === 'pdf') return document.querySelector(`.pdf-page-wrap .textLayer[data-page="${state.currentPage}"]`);
      if (state.fileType === 'epub') return document.querySelector('#epub-container iframe')?.contentDocument?.body ?? null;
      return document.getElementById('txt-viewer');
    };
  });
}

// The content hash answers `ms` later, as it does on a busy machine: the page a book opens at is then
// drawn before the book's key (its content hash) is known.
const slowContentHash = (app, ms) => app.script((delay) => {
  const digest = crypto.subtle.digest.bind(crypto.subtle);
  crypto.subtle.digest = (...args) => new Promise((resolve) => { setTimeout(resolve, delay); }).then(() => digest(...args));
}, ms);

// Answers the text the marks of highlight `id` cover on the page shown ('' when it has none).
const markedText = (app, id) => app.script((hlId) => [...(window.__shownPage()?.querySelectorAll(`mark[data-orvel-hl="${hlId}"]`) ?? [])]
  .map((mark) => mark.textContent).join(''), id);

describe('marks painted after a restart on the page a book opens at', { skip }, () => {
  let first;
  let second;
  let books;
  const made = {};
  reportFailures(() => second ?? first);

  before(async () => {
    first = await launch();
    books = await makeFixtures(join(first.home, 'books'));
    await openReader(first, READER_NEEDS);
  });
  after(async () => {
    await first?.close();
    await second?.close();
  });

  const BOOKS = ['outline.pdf', 'paged.txt', 'epub3.epub'];

  it('highlights words of the first page of each book', async () => {
    await installPageRoot(first);
    for (const [index, name] of BOOKS.entries()) {
      await openBook(first, books[name]);
      // Three words from the page the book opens at, as a selection there would record them.
      const phrase = await waitForScript(first, () => {
        const words = (window.__shownPage()?.textContent ?? '').split(/\s+/).filter((word) => /^[A-Za-z]{3,}$/.test(word));
        return words.length >= 3 ? words.slice(0, 3).join(' ') : null;
      }, [], BOOK_MS);
      const id = 7_000 + index;
      await first.script((hlId, text) => {
        state.highlights.push({ id: hlId, bookKey: window.getCurrentBookKey(), text, color: 'rose', page: state.currentPage,
          epubHref: null, note: '', tags: [], ts: new Date().toISOString(), occurrence: 0 });
        window.persist();
      }, id, phrase);
      made[name] = { id, phrase };
    }
  });

  for (const name of BOOKS) {
    it(`paints the highlight of ${name} once the program has started again`, async (t) => {
      if (!made[name]) return t.skip('nothing was highlighted');
      if (!second) {
        await first.close();
        second = await launch({ home: first.home });
        await openReader(second, READER_NEEDS);
        await installPageRoot(second);
        await slowContentHash(second, SLOW_HASH_MS);
      }
      await openBook(second, books[name]);
      assert.equal(await second.script(() => state.currentPage), 1);
      assert.equal(await second.script(() => Boolean(window.__shownPage()?.textContent.trim())), true, 'the page is drawn');
      await waitForScript(second, (hlId) => window.__shownPage()?.querySelector(`mark[data-orvel-hl="${hlId}"]`) && true, [made[name].id], MARK_MS)
        .catch(() => {});
      assert.equal((await markedText(second, made[name].id)).replace(/\s+/g, ' '), made[name].phrase);
      assert.deepEqual(await second.script(() => [...document.querySelectorAll('#notes-list .hl-note-item')].map((item) => item.dataset.id)),
        [String(made[name].id)]);
    });
  }
});

describe('the records of one book in the lists and marks of another', { skip }, () => {
  const run = programWithBooks(READER_NEEDS, {
    prepare: ({ folder }) => {
      writeFileSync(join(folder, 'search.txt'), SEARCH_TEXT);
      writeFileSync(join(folder, 'page.html'),
        '<!doctype html><html><head><title>A Page</title></head><body><h1>A Page</h1><p>The mill stood by the river.</p></body></html>');
    },
  });
  before(() => installPageRoot(run.app));

  // Adds a highlight and a bookmark to the open book as its toolbar would, and answers their ids.
  const addRecords = (text, page) => run.app.script((phrase, pageNumber) => {
    const bookKey = window.getCurrentBookKey();
    const stamp = Date.now();
    state.highlights.push({ id: stamp, bookKey, text: phrase, color: 'yellow', page: pageNumber, epubHref: null, note: '', tags: [],
      ts: new Date().toISOString(), occurrence: 0 });
    state.bookmarks.push({ id: stamp + 1, bookKey, label: 'Here', page: pageNumber, fileType: state.fileType, epubHref: null, ts: new Date().toISOString() });
    window.persist();
    window.renderNotesPanel();
    window.renderBookmarks();
    return [stamp, stamp + 1];
  }, text, page);

  const listed = () => run.app.script(() => ({
    notes: [...document.querySelectorAll('#notes-list .hl-note-item')].map((item) => item.dataset.id),
    bookmarks: [...document.querySelectorAll('#bm-list .bm-item')].map((item) => item.dataset.id),
  }));

  for (const name of ['page.html', 'notes.md', 'comic.cbz']) {
    it(`lists none of a bookmarked text book's records once ${name} opens`, async () => {
      const path = name === 'page.html' ? join(run.app.home, 'books', name) : run.books[name];
      await openBook(run.app, run.books['paged.txt']);
      const [highlightId, bookmarkId] = await addRecords('lantern road river', 1);
      const shown = await listed();
      assert.ok(shown.notes.includes(String(highlightId)) && shown.bookmarks.includes(String(bookmarkId)), JSON.stringify(shown));
      await openPath(run.app, path);
      await waitForScript(run.app, (fileName) => state.fileName === fileName && !document.getElementById('loading').classList.contains('active'), [name], BOOK_MS);
      await sleep(500);
      assert.deepEqual(await listed(), { notes: [], bookmarks: [] });
    });
  }

  it('✕ on a shared copy takes it out of the bundle and leaves the reader’s own highlight of the same id', async () => {
    const sharedId = 424242;
    await openBook(run.app, run.books['paged.txt']);
    await run.app.script((id) => {
      state.highlights.push({ id, bookKey: window.getCurrentBookKey(), text: 'river stone mill', color: 'blue', page: 1, epubHref: null,
        note: 'my own', tags: ['mine'], ts: new Date().toISOString(), occurrence: 0 });
      window.persist();
    }, sharedId);
    const bundlePath = join(run.app.home, 'books', 'shared.orvl');
    writeFileSync(bundlePath, await zipOf({
      'manifest.json': JSON.stringify({ _orvl: true, version: 1, title: 'A Friend', fileName: 'paged.txt', fileType: 'txt' }),
      'annotations.json': JSON.stringify({ version: 1, bookmarks: [], highlights: [
        { id: sharedId, bookKey: 'their_key', text: 'field hedge morning', color: 'teal', page: 1, note: 'theirs', tags: [] }] }),
      'book.txt': readFileSync(run.books['paged.txt']),
    }));
    await openPath(run.app, bundlePath);
    await waitForScript(run.app, () => state.fileName === 'paged.txt' && state._contentHash && window._orvlSandboxAnnotations
      && !document.getElementById('loading').classList.contains('active'), [], BOOK_MS);
    await run.app.script(() => window.dismissSavePrompt?.());
    await run.app.script(() => window.viewOrvlAnnotations());
    const items = () => run.app.script((id) => [...document.querySelectorAll('#notes-list .hl-note-item')].filter((item) => item.dataset.id === String(id))
      .map((item) => ({ shared: item.classList.contains('note-item-sandboxed'), tagButton: Boolean(item.querySelector('.hl-add-tag')) })), sharedId);
    assert.deepEqual(await items(), [{ shared: true, tagButton: false }, { shared: false, tagButton: true }]);

    await click(run.app, '#notes-list .note-item-sandboxed .hl-del');
    // The list is drawn again once the shared copy has left the bundle's records.
    await waitForScript(run.app, (id) => [...document.querySelectorAll('#notes-list .hl-note-item')]
      .filter((item) => item.dataset.id === String(id)).length === 1, [sharedId]);
    assert.deepEqual(await items(), [{ shared: false, tagButton: true }]);
    const kept = await run.app.script((id) => ({
      inMemory: state.highlights.filter((h) => h.id === id).map((h) => [h.text, h.note, h.tags]),
      stored: JSON.parse(localStorage.getItem('orvel_highlights')).filter((h) => h.id === id).map((h) => [h.text, h.note, h.tags]),
      shared: window._orvlSandboxAnnotations.highlights.length,
    }), sharedId);
    assert.deepEqual(kept, { inMemory: [['river stone mill', 'my own', ['mine']]], stored: [['river stone mill', 'my own', ['mine']]], shared: 0 });
  });

  it('closing the search keeps the highlight marks inside and around its hits', async () => {
    // The notes panel, shown over the page in a narrow window, would lie over the search box.
    await run.app.script(() => document.getElementById('panel').classList.contains('panel-mobile-open') && window.togglePanel());
    await openBook(run.app, join(run.app.home, 'books', 'search.txt'));
    const highlight = 'the north light';
    const [id] = await addRecords(highlight, 2);
    const marks = () => run.app.script((hlId) => {
      const viewer = document.getElementById('txt-viewer');
      return {
        highlight: [...viewer.querySelectorAll(`mark[data-orvel-hl="${hlId}"]`)].map((mark) => mark.textContent).join(''),
        hits: [...viewer.querySelectorAll('mark.orvel-search')].map((mark) => mark.textContent).join('|'),
        highlightInHit: Boolean(viewer.querySelector('mark.orvel-search mark.orvel-hl')),
        hitInHighlight: Boolean(viewer.querySelector('mark.orvel-hl mark.orvel-search')),
      };
    }, id);
    const typeQuery = async (query) => {
      await run.app.script(() => window.openSearch());
      await waitForScript(run.app, () => document.activeElement?.id === 'search-input', []);
      await run.app.session.sendKeys(await run.app.session.findElement('#search-input'), query);
      await waitForScript(run.app, () => document.getElementById('search-results').childElementCount > 0, []);
    };

    // A page turned to while a search is active shows its hits first, then its highlights: here
    // the highlight lies inside the hit.
    await typeQuery('keeper of the north light counted');
    await run.app.script(() => window.goToPage(2));
    await waitForTextPage(run.app, 'search.txt', 2);
    const turned = await waitForScript(run.app, (hlId) => {
      const viewer = document.getElementById('txt-viewer');
      return viewer.querySelector(`mark[data-orvel-hl="${hlId}"]`) && viewer.querySelector('mark.orvel-search');
    }, [id]).then(marks);
    assert.deepEqual(turned, { highlight, hits: 'keeper of the north light counted', highlightInHit: true, hitInHighlight: false });
    await click(run.app, '#search-box .search-close');
    assert.deepEqual(await marks(), { highlight, hits: '', highlightInHit: false, hitInHighlight: false });

    // A hit clicked in the list is marked after the page's highlights: here the hit lies inside the
    // highlight. Painting the highlights again leaves the hit; closing leaves the highlight.
    await typeQuery('north');
    await click(run.app, '#search-results .search-result');
    await waitForScript(run.app, () => Boolean(document.querySelector('#txt-viewer mark.orvel-hl mark.orvel-search')), []);
    assert.deepEqual(await marks(), { highlight, hits: 'north', highlightInHit: false, hitInHighlight: true });
    await run.app.script(() => window.applyTxtHighlights(document.getElementById('txt-viewer'), state.currentPage));
    assert.deepEqual(await marks(), { highlight, hits: 'north', highlightInHit: true, hitInHighlight: false });
    await click(run.app, '#search-box .search-close');
    assert.deepEqual(await marks(), { highlight, hits: '', highlightInHit: false, hitInHighlight: false });
  });
});
