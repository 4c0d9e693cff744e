// The shareable bundle through the real program: an annotated PDF exported as a .orvl file into the
// download folder, opened in a fresh home (the book shows, the banner counts the shared annotations),
// integrated and still there after a restart with the library record marked as received; another
// book ends the sandbox; a zip bomb is refused and the page stays usable.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import JSZip from 'jszip';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import {
  click, openPath, openReader, reportFailures, startTimerChain, stopTimerChain, waitForScript, waitForToastMatching,
} from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';
import { bundleBomb, bundleWithEmptyDeclared, withRepeatedEntry, zipOf } from '../fixtures/orvl-archives.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the bundle: ${skip}\n`);

const READY_MS = 30_000;
const BOOK_MS = 40_000;
const DOWNLOAD_MS = 20_000;

const READER_NEEDS = { needs: ['loadOrvlBundle'], timeoutMs: READY_MS };

// The PDF is shown, its content hash known (the book key of its records) and its loading done.
function waitForPdf(app, name) {
  return waitForScript(app, (fileName) => state.fileName === fileName && state.pdfDoc && state._contentHash
    && !document.getElementById('loading').classList.contains('active'), [name], BOOK_MS);
}

async function downloadedBundle(home) {
  const folder = join(home, 'Downloads');
  const deadline = Date.now() + DOWNLOAD_MS;
  for (;;) {
    const name = existsSync(folder) ? readdirSync(folder).find((entry) => entry.endsWith('.orvl')) : undefined;
    if (name) {
      try {
        const bytes = readFileSync(join(folder, name));
        await JSZip.loadAsync(bytes);
        return { name, path: join(folder, name) };
      } catch {
        // Still arriving.
      }
    }
    if (Date.now() > deadline) throw new Error(`no whole .orvl file arrived in ${folder}`);
    await sleep(200);
  }
}

const bannerText = (app) => app.script(() => document.getElementById('orvl-sandbox-banner')?.innerText ?? null);

describe('the .orvl bundle through the real program', { skip }, () => {
  let source;
  let target;
  let bundle;
  const folder = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'orvl-e2e-'));
  let books;
  reportFailures(() => target ?? source);

  before(async () => {
    books = await makeFixtures(folder);
    source = await launch();
    await openReader(source, READER_NEEDS);
  });

  after(async () => {
    await source?.close();
    await target?.close();
  });

  it('exports the open book with its own annotations only', async () => {
    await openPath(source, books['outline.pdf']);
    await waitForPdf(source, 'outline.pdf');
    await source.script(() => {
      const key = window.getCurrentBookKey();
      state.highlights.push(
        { id: 11, bookKey: key, text: 'shared words', color: 'teal', page: 2, note: 'a shared note' },
        { id: 12, bookKey: 'another_pdf_1', text: 'another book', color: 'rose', page: 1 },
      );
      state.bookmarks.push({ id: 13, bookKey: key, page: 3, label: 'Part three' });
      window.persist();
      window.exportOrvlBundle();
    });
    assert.match(await waitForToastMatching(source, '^Exported .*\\.orvl', BOOK_MS), /^Exported [a-z0-9-]+\.orvl \(\d+KB\) ✓$/);
    bundle = await downloadedBundle(source.home);
    const zip = await JSZip.loadAsync(readFileSync(bundle.path));
    const manifest = JSON.parse(await zip.file('manifest.json').async('string'));
    assert.deepEqual([manifest.fileName, manifest.fileType, manifest.highlights, manifest.bookmarks], ['outline.pdf', 'pdf', 1, 1]);
    assert.deepEqual([...new Uint8Array(await zip.file('book.pdf').async('uint8array'))], [...readFileSync(books['outline.pdf'])]);
  });

  it('opens the bundle in a fresh home: the book shows and the banner counts the shared annotations', async () => {
    target = await launch();
    await openReader(target, READER_NEEDS);
    await openPath(target, bundle.path);
    await waitForPdf(target, 'outline.pdf');
    await waitForScript(target, () => document.getElementById('orvl-sandbox-banner'), [], BOOK_MS);
    const text = await bannerText(target);
    assert.match(text, /Shared annotations from "/);
    assert.match(text, /1 highlight · 1 bookmark · Shown in teal — not saved to your library/);
    const listed = await target.script(() => window.getOrvlSandboxedHighlights().map((h) => [h.text, h._sandboxed]));
    assert.deepEqual(listed, [['shared words', true]]);
    assert.deepEqual(await target.script(() => state.highlights.length), 0);
  });

  it('integrates them, and after a restart they are the reader’s own and the record is marked', async () => {
    await waitForScript(target, () => document.getElementById('save-prompt').classList.contains('visible'), [], BOOK_MS);
    await target.script(() => window.confirmSave('local'));
    await waitForScript(target, () => state._libId, [], BOOK_MS);
    await waitForScript(target, () => document.getElementById('orvl-sandbox-banner'), [], BOOK_MS);
    // Each status update shows the banner again 500 and 800 ms later, replacing the one before; the
    // save's toast lies over the banner while it shows.
    await sleep(1_500);
    await waitForScript(target, () => !document.getElementById('notif').classList.contains('show'), [], BOOK_MS);
    await click(target, '#orvl-sandbox-banner .orvl-banner-integrate');
    assert.equal(await target.script(() => document.getElementById('confirm-dialog-message').textContent),
      `Integrate 1 highlight and 1 bookmark from "${await target.script(() => window._orvlSandboxAnnotations.source)}" into your library?\n\n`
      + 'They will be merged with your own notes and saved permanently.');
    await click(target, '#confirm-dialog .modal-btn-primary');
    assert.equal(await waitForToastMatching(target, '^Integrated'), 'Integrated 1 highlights and 1 bookmarks ✓');
    assert.equal(await bannerText(target), null);
    const home = target.home;
    await sleep(500);
    await target.close();

    target = await launch({ home });
    await openReader(target, READER_NEEDS);
    const found = await target.script(async () => ({
      highlights: state.highlights.map((h) => [h.text, h._integrated, typeof h._integratedFrom]),
      bookmarks: state.bookmarks.map((b) => b.label),
      records: (await window.libGetAll()).map((r) => [r.name, r._fromOrvl, typeof r._orvlSource === 'string' && r._orvlSource !== '']),
    }));
    assert.deepEqual(found, {
      highlights: [['shared words', true, 'string']],
      bookmarks: ['Part three'],
      records: [['outline.pdf', true, true]],
    });
  });

  it('ends the sandbox when another book opens', async () => {
    await openPath(target, bundle.path);
    await waitForScript(target, () => document.getElementById('orvl-sandbox-banner') && window._orvlSandboxAnnotations, [], BOOK_MS);
    await openPath(target, books['pages-5.pdf']);
    await waitForPdf(target, 'pages-5.pdf');
    await sleep(1_000);
    assert.deepEqual(await target.script(() => [window._orvlSandboxAnnotations, window._orvlSandboxIntegrated, state._pendingOrvlSource,
      Boolean(document.getElementById('orvl-sandbox-banner')), window.getOrvlSandboxedHighlights().length]), [null, false, null, false, 0]);
  });

  it('refuses a zip bomb and stays usable', async () => {
    const bomb = join(folder, 'bomb.orvl');
    writeFileSync(bomb, await bundleBomb({ inflated: 64 * 1024 * 1024, declared: 1000 }));
    await openPath(target, bomb);
    assert.equal(await waitForToastMatching(target, '^\\.orvl error'), '.orvl error: Not a valid .orvl file — too large when unpacked');
    assert.deepEqual(await target.script(() => [document.getElementById('drop-zone').classList.contains('hidden'), window._orvlSandboxAnnotations,
      document.getElementById('loading').classList.contains('active')]), [false, null, false]);
    await openPath(target, books['outline.pdf']);
    await waitForPdf(target, 'outline.pdf');
  });

  it('refuses a bundle naming one entry 826 times, and one whose entry declares no bytes, answering throughout', async (t) => {
    const repeated = join(folder, 'repeated.orvl');
    const manifest = JSON.stringify({ _orvl: true, version: 1, title: 'R', fileName: 'r.pdf', fileType: 'pdf' });
    writeFileSync(repeated, withRepeatedEntry(await zipOf({ 'manifest.json': manifest, 'book.pdf': '%PDF-1.4', 'annotations.json': '{}' }), 'annotations.json', 826));
    const empty = join(folder, 'empty-declared.orvl');
    writeFileSync(empty, await bundleWithEmptyDeclared());
    const cases = [
      [repeated, '.orvl error: Not a valid .orvl file — it holds more than 64 entries'],
      [empty, '.orvl error: Not a valid .orvl file — annotations.json does not hold the size it declares'],
    ];
    for (const [path, refusal] of cases) {
      await startTimerChain(target);
      await target.script(() => document.getElementById('notif')?.replaceChildren());
      await openPath(target, path);
      assert.equal(await waitForToastMatching(target, '^\\.orvl error'), refusal);
      // The page answers a script call while the chain runs.
      assert.equal(await target.script(() => typeof window.loadFile), 'function');
      const largest = await stopTimerChain(target);
      t.diagnostic(`${path}: largest timer gap ${largest} ms`);
      await openPath(target, books['pages-5.pdf']);
      await waitForPdf(target, 'pages-5.pdf');
    }
  });
});
