// The library modal's catalogue, research and Saved tabs through the real program, against fakes of
// the catalogue, the preprint server and the works index on 127.0.0.2.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, openReader, reportFailures, waitForScript, waitForToastMatching } from './lib/page-helpers.js';
import { makeEpub3 } from '../fixtures/epub.mjs';
import { makeManyPagePdf } from '../fixtures/pdf.mjs';
import { startFakeDiscovery } from '../fakes/fake-discovery.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const READY_MS = 30_000;

async function openWithFake(app, fake) {
  await openReader(app, { needs: ['switchLibTab', 'loadPDF'], engine: true, timeoutMs: READY_MS });
  await app.script((origin) => {
    for (const key of ['orvel_gutendex_url', 'orvel_arxiv_api_url', 'orvel_arxiv_site_url', 'orvel_openalex_api_url', 'orvel_openalex_site_url', 'orvel_doi_resolver_url']) {
      localStorage.setItem(key, origin);
    }
  }, fake.origin);
}

const ENTER = '\uE007';
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const shownTitles = (app, selector) => app.script((sel) => [...document.querySelectorAll(sel)].map((n) => n.textContent), selector);

// Waits until the fake has been asked for an address that matches, and answers that request.
async function waitForRequest(fake, match) {
  for (let tries = 0; ; tries += 1) {
    const seen = fake.requests.find((r) => match(r.url));
    if (seen) return seen;
    assert.ok(tries < 100, `never asked: ${match}`);
    await pause(100);
  }
}

async function typeInto(app, selector, text) {
  await app.script((sel) => { document.querySelector(sel).value = ''; }, selector);
  await app.session.sendKeys(await app.session.findElement(selector), text);
}

// Shows the Saved tab and waits until it has been drawn afresh, so that no click lands on a card
// that the drawing replaces.
async function showSavedTab(app) {
  await app.script(() => {
    if (!document.getElementById('library-modal').classList.contains('open')) window.toggleLibrary();
    for (const node of document.getElementById('readlist-panel-body').children) node.dataset.drawnBefore = '1';
  });
  await click(app, '#lib-tab-readlist');
  await waitForScript(app, () => document.querySelector('#readlist-panel-body > :not([data-drawn-before])'), []);
}

// Marks the open document, so that a wait can tell when another one has been opened.
const markOpenBook = (app) => app.script(() => { window.__markedBook = window.state.currentFile; });
const waitForOtherBook = (app, fileName) => waitForScript(app, (name) => window.state.currentFile
  && window.state.currentFile !== window.__markedBook && window.state.fileName === name && window.state._libId, [fileName], READY_MS);

describe('discovery tabs through the real program', { skip }, () => {
  let fake;
  let folder;
  let first;
  let second;
  reportFailures(() => second ?? first);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-discovery-'));
    fake = await startFakeDiscovery({ epub: Buffer.from(await makeEpub3()), pdf: Buffer.from(makeManyPagePdf(2)) });
    first = await launch();
    await openWithFake(first, fake);
  });
  after(async () => {
    await first?.close();
    await second?.close();
    await fake?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('lists popular books and hearts one into Saved, with the badge', async () => {
    await first.script(() => window.toggleLibrary());
    await click(first, '#lib-tab-gutenberg');
    await waitForScript(first, () => document.querySelectorAll('#gb-results .gb-card').length === 1, []);
    const card = await first.script(() => {
      const node = document.querySelector('.gb-card');
      return [node.querySelector('.gb-title').textContent, node.querySelector('.gb-author').textContent, node.querySelector('.gb-downloads').textContent];
    });
    assert.deepEqual(card, ['Pride and Prejudice', 'Jane Austen (1775–1817)', '51k ↓']);
    assert.ok(fake.requests.some((r) => r.url.search === '?sort=popular&languages=en'));
    // The cover is fetched through the host; the fake's JPEG does not decode, so the card keeps the
    // placeholder, and no image of the page has a remote address.
    await waitForRequest(fake, (url) => url.pathname === '/covers/1342.jpg');
    await pause(500);
    await waitForScript(first, () => [...document.querySelectorAll('#library-modal img')].every((img) => img.src.startsWith('data:'))
      && document.querySelector('.gb-card .gb-cover-placeholder')?.textContent === 'P', []);

    await click(first, '.gb-card .heart-btn');
    await waitForScript(first, () => document.getElementById('readlist-count').textContent === '1', []);
  });

  it('a search asks the topic first and falls back to the word search only when it finds nothing; a late pill draws nothing', async () => {
    const cases = [
      { words: 'fiction', asked: ['?topic=fiction&languages=en&sort=popular'] },
      { words: 'horror', asked: ['?topic=horror&languages=en&sort=popular', '?search=horror&languages=en'] },
    ];
    for (const { words, asked } of cases) {
      const from = fake.requests.length;
      // A word search is held, so that its own status line can be seen.
      const release = asked.length > 1 ? fake.hold((url) => url.searchParams.get('search') === words) : null;
      await typeInto(first, '#gb-search', `${words}${ENTER}`);
      if (release) {
        await waitForScript(first, () => document.getElementById('gb-status').textContent === 'Searching Gutenberg…'
          && !document.querySelector('#gb-results .gb-card'), []);
        await release();
      }
      await waitForScript(first, () => document.querySelectorAll('#gb-results .gb-card').length === 1
        && document.getElementById('gb-status').hidden && !document.querySelector('#gutenberg-panel .gb-pill.active'), []);
      const seen = fake.requests.slice(from).filter((r) => r.url.pathname === '/books/').map((r) => r.url.search);
      assert.deepEqual(seen, asked, words);
    }

    // A pill whose answer (empty) comes after the next pill's answer adds nothing to that listing.
    const release = fake.hold((url) => url.searchParams.get('topic') === 'poetry');
    await click(first, '#gutenberg-panel .gb-pill:nth-child(7)');
    await waitForScript(first, () => document.querySelector('#gutenberg-panel .gb-pill.active')?.textContent === 'Poetry'
      && document.getElementById('gb-status').textContent === 'Searching Gutenberg…', []);
    await click(first, '#gb-pill-popular');
    await waitForScript(first, () => document.querySelectorAll('#gb-results .gb-card').length === 1 && document.getElementById('gb-status').hidden, []);
    await release();
    await pause(1_000);
    assert.deepEqual(await first.script(() => [...document.getElementById('gb-results').children].map((n) => n.className)), ['gb-card']);
  });

  it('waits out a 429 with Retry-After, lists the papers (an "Error-" title included) and opens a PDF', async () => {
    fake.state.arxivLimits.push('5');
    await click(first, '#lib-tab-research');
    await waitForScript(first, () => document.getElementById('research-status').textContent === 'arXiv rate-limited — retrying in 5s…', []);
    await waitForScript(first, () => document.querySelectorAll('.research-card').length === 1, [], 20_000);
    assert.equal(await first.script(() => document.querySelector('.research-title').textContent), 'Error-correcting codes');
    await markOpenBook(first);
    await click(first, '.research-card .gb-btn.primary');
    await waitForOtherBook(first, 'Errorcorrecting_codes.pdf');
  });

  it('an older listing\'s late answer draws nothing, and a source switch keeps the marked pill', async () => {
    await first.script(() => window.toggleLibrary());
    const cards = () => shownTitles(first, '#research-results .research-title');
    const release = fake.hold((url) => url.pathname === '/api/query');
    await click(first, '#research-pills .gb-pill:nth-child(4)');
    await waitForScript(first, () => document.querySelector('#research-pills .gb-pill.active')?.textContent === 'Physics'
      && document.getElementById('research-status').textContent === 'Searching arXiv…', []);
    // The arXiv answer is held; OpenAlex's physics listing starts after it and answers first.
    await click(first, '#rsrc-openalex');
    await waitForScript(first, () => document.querySelectorAll('.research-card').length === 1, []);
    assert.deepEqual(await cards(), ['A paywalled paper']);
    const works = fake.requests.filter((r) => r.url.pathname === '/works').at(-1).url.searchParams;
    assert.equal(works.get('search'), 'physics quantum mechanics');
    assert.equal(works.get('sort'), 'publication_date:desc');
    await release();
    await pause(1_000);
    assert.deepEqual(await cards(), ['A paywalled paper']);
    assert.equal(await first.script(() => document.getElementById('research-status').hidden), true);

    // After a search no pill is marked: the other source shows its recent papers, the box cleared.
    await typeInto(first, '#research-search', `codes${ENTER}`);
    await waitForRequest(fake, (url) => url.pathname === '/works' && url.searchParams.get('search') === 'codes');
    await waitForScript(first, () => !document.querySelector('#research-pills .gb-pill.active')
      && document.querySelectorAll('.research-card').length === 1, []);
    const from = fake.requests.length;
    await click(first, '#rsrc-arxiv');
    await waitForScript(first, () => document.querySelector('#research-pills .gb-pill.active')?.id === 'rp-recent'
      && document.getElementById('research-search').value === '' && document.querySelector('.research-title')?.textContent === 'Error-correcting codes', []);
    const query = fake.requests.slice(from).find((r) => r.url.pathname === '/api/query').url.searchParams;
    assert.deepEqual([query.get('search_query'), query.get('sortBy')], ['all', 'submittedDate']);
  });

  it('"Open EPUB" stores the book with the catalogue metadata and the paper under its file name, there after a restart', async () => {
    await click(first, '#lib-tab-gutenberg');
    await markOpenBook(first);
    await click(first, '.gb-card .gb-btn.primary');
    await waitForOtherBook(first, 'Pride_and_Prejudice_gutenberg.epub');
    await first.waitFor(async () => (await window.libGet(window.state._libId))?.gutId === 1342, READY_MS);
    await first.close();
    second = await launch({ home: first.home });
    await openWithFake(second, fake);
    const records = await second.script(() => window.libGetAll());
    const book = records.find((r) => r.gutId === 1342);
    assert.equal(book.title, 'Pride and Prejudice');
    assert.equal(book.author, 'Jane Austen');
    assert.deepEqual(book.subjects, ['Romance']);
    assert.match(book.cover, /^data:image\/jpeg;base64,/);
    // A paper carries no catalogue metadata: it is stored, without a prompt, under its title's file name.
    const paper = records.find((r) => r.name === 'Errorcorrecting_codes.pdf');
    assert.deepEqual({ type: paper.fileType, title: paper.title, stored: paper._diskStored, gutId: paper.gutId },
      { type: 'pdf', title: 'Errorcorrecting Codes', stored: true, gutId: null });
  });

  it('the Saved tab opens, untags and clears through its own buttons and the confirm dialog', async () => {
    const badge = () => second.script(() => {
      const node = document.getElementById('readlist-count');
      return node.hidden ? '' : node.textContent;
    });
    const book = await second.script(async () => {
      const record = (await window.libGetAll()).find((r) => r.gutId === 1342);
      await window.libPut({ ...record, readStatus: 'want' });
      window.updateReadlistCount();
      return record.id;
    });
    await showSavedTab(second);
    await waitForScript(second, () => document.querySelectorAll('.readlist-libcard').length === 1
      && document.querySelectorAll('.readlist-savedcard').length === 1 && document.getElementById('readlist-count').textContent === '2', []);

    const downloads = () => fake.requests.filter((r) => r.url.pathname === '/files/1342.epub').length;
    const before = downloads();
    await markOpenBook(second);
    await click(second, '.readlist-savedcard .readlist-open');
    await waitForOtherBook(second, 'Pride_and_Prejudice_gutenberg.epub');
    assert.equal(downloads(), before + 1);
    // The library already holds the book: neither its save-without-asking nor its metadata is left
    // pending for the next book.
    await waitForScript(second, () => window.state._autoSaveLocal === false && window.state._pendingGbMeta === null, []);

    for (const [answer, shown] of [['.modal-btn-secondary', '2'], ['.modal-btn-primary', '1']]) {
      await showSavedTab(second);
      await click(second, '#readlist-panel .lib-clear-btn');
      await waitForScript(second, () => document.getElementById('confirm-dialog-message')?.textContent === 'Clear all saved items?', []);
      await click(second, `#confirm-dialog ${answer}`);
      await waitForScript(second, (count) => !document.getElementById('confirm-dialog')
        && document.getElementById('readlist-count').textContent === count, [shown]);
    }
    assert.deepEqual(await second.script(() => [document.querySelectorAll('.readlist-savedcard').length, document.querySelectorAll('.readlist-libcard').length]), [0, 1]);

    await markOpenBook(second);
    await click(second, '.readlist-libcard .readlist-open');
    await waitForScript(second, (id) => window.state.currentFile !== window.__markedBook && window.state._libId === id, [book], READY_MS);
    await showSavedTab(second);
    await click(second, '.readlist-libcard .readlist-untag');
    await waitForScript(second, () => document.getElementById('readlist-panel-body').textContent.startsWith('Nothing saved yet.'), []);
    // The badge is counted again once the record's status is stored, which may come after the panel.
    await waitForScript(second, () => { const node = document.getElementById('readlist-count'); return node.hidden || node.textContent === ''; }, []);
    assert.equal(await badge(), '');
    assert.equal(await second.script(async (id) => (await window.libGet(id)).readStatus, book), null);
  });

  it('a pdf_url answering HTML is refused, and the next book opened by hand gets the save prompt', async () => {
    await click(second, '#lib-tab-research');
    await waitForScript(second, () => document.querySelectorAll('.research-card').length === 1, []);
    await click(second, '#rsrc-openalex');
    await waitForScript(second, () => document.querySelector('.research-title')?.textContent === 'A paywalled paper', []);
    await click(second, '.research-card .gb-btn.primary');
    await waitForToastMatching(second, '^Could not fetch PDF: not a PDF \\(text/html\\)$');
    assert.deepEqual(await second.script(() => [window.state._autoSaveLocal, window.state._pendingGbMeta]), [false, null]);
    const path = join(folder, 'by-hand.pdf');
    writeFileSync(path, Buffer.from(makeManyPagePdf(3)));
    await openPath(second, path);
    await second.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
  });
});
