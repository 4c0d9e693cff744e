// The library modal's catalogue, research and Saved tabs through the real program, against fakes of
// the catalogue, the preprint server and the works index on 127.0.0.2.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { click, openPath, reportFailures, waitForScript, waitForToastMatching } from './lib/page-helpers.js';
import { makeEpub3 } from '../fixtures/epub.mjs';
import { makeManyPagePdf } from '../fixtures/pdf.mjs';
import { startFakeDiscovery } from '../fakes/fake-discovery.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
const READY_MS = 30_000;

async function openReader(app, fake) {
  await app.open();
  await app.waitFor(() => window.OrvelNative && document.documentElement.dataset.mupdf === 'ready'
    && typeof window.switchLibTab === 'function' && typeof window.loadPDF === 'function', READY_MS);
  await app.script(() => window.whenSettingsReady());
  await app.script((origin) => {
    for (const key of ['orvel_gutendex_url', 'orvel_arxiv_api_url', 'orvel_arxiv_site_url', 'orvel_openalex_api_url', 'orvel_openalex_site_url', 'orvel_doi_resolver_url']) {
      localStorage.setItem(key, origin);
    }
  }, fake.origin);
}

const waitForLibId = (app) => app.waitFor(() => Boolean(window.state._libId), READY_MS);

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
    await openReader(first, fake);
  });
  after(async () => {
    await first?.close();
    await second?.close();
    await fake?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('lists popular books, hearts one into Saved, and the badge and "Clear all" follow', async () => {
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
    for (let tries = 0; !fake.requests.some((r) => r.url.pathname === '/covers/1342.jpg'); tries += 1) {
      assert.ok(tries < 100, 'the cover was never asked for');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    await waitForScript(first, () => [...document.querySelectorAll('#library-modal img')].every((img) => img.src.startsWith('data:'))
      && document.querySelector('.gb-card .gb-cover-placeholder')?.textContent === 'P', []);

    await click(first, '.gb-card .heart-btn');
    await waitForScript(first, () => document.getElementById('readlist-count').textContent === '1', []);
    await click(first, '#lib-tab-readlist');
    assert.equal(await first.script(() => document.querySelectorAll('.readlist-savedcard').length), 1);
    await first.script(() => window.clearReadingList());
    await waitForScript(first, () => document.getElementById('readlist-count').hidden
      && document.getElementById('readlist-panel-body').textContent.startsWith('Nothing saved yet.'), []);
  });

  it('"Open EPUB" opens the book and stores it with the catalogue metadata, there after a restart', async () => {
    await click(first, '#lib-tab-gutenberg');
    await click(first, '.gb-card .gb-btn.primary');
    await waitForLibId(first);
    await first.waitFor(async () => (await window.libGet(window.state._libId))?.gutId === 1342, READY_MS);
    await first.close();
    second = await launch({ home: first.home });
    await openReader(second, fake);
    const records = await second.script(() => window.libGetAll());
    const book = records.find((r) => r.gutId === 1342);
    assert.equal(book.title, 'Pride and Prejudice');
    assert.equal(book.author, 'Jane Austen');
    assert.deepEqual(book.subjects, ['Romance']);
    assert.match(book.cover, /^data:image\/jpeg;base64,/);
  });

  it('waits out a 429 with Retry-After, lists the papers (an "Error-" title included) and opens a PDF', async () => {
    fake.state.arxivLimits.push('5');
    await second.script(() => window.toggleLibrary());
    await click(second, '#lib-tab-research');
    await waitForScript(second, () => document.getElementById('research-status').textContent === 'arXiv rate-limited — retrying in 5s…', []);
    await waitForScript(second, () => document.querySelectorAll('.research-card').length === 1, [], 20_000);
    assert.equal(await second.script(() => document.querySelector('.research-title').textContent), 'Error-correcting codes');
    const before = await second.script(() => window.state._libId);
    await click(second, '.research-card .gb-btn.primary');
    await waitForScript(second, (old) => window.state._libId && window.state._libId !== old && window.state.fileType === 'pdf', [before], READY_MS);
  });

  it('a pdf_url answering HTML is refused, and the next book opened by hand gets the save prompt', async () => {
    await second.script(() => window.toggleLibrary());
    await click(second, '#rsrc-openalex');
    await waitForScript(second, () => document.querySelectorAll('.research-card').length === 1, []);
    await click(second, '.research-card .gb-btn.primary');
    await waitForToastMatching(second, '^Could not fetch PDF: not a PDF \\(text/html\\)$');
    assert.equal(await second.script(() => Boolean(window.state._autoSaveLocal || window.state._pendingGbMeta)), false);
    const path = join(folder, 'by-hand.pdf');
    writeFileSync(path, Buffer.from(makeManyPagePdf(3)));
    await openPath(second, path);
    await second.waitFor(() => document.getElementById('save-prompt').classList.contains('visible'), READY_MS);
  });
});
