// Giant and hostile Markdown and HTML books in the real program: each opened while a 10 ms timer
// chain runs (its largest gap reported, not asserted), the page answering a script call while the
// book is being built, the book shown within the page's bounds (cut with its note where it passes
// them), and then an ordinary book opens as if nothing had happened; an EPUB section's element of
// 50,000 attributes is shown with 256 at most.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openPath, reportFailures, startTimerChain, stopTimerChain, waitForScript } from './lib/page-helpers.js';
import { HOSTILE_HTML, HOSTILE_MARKDOWN, manyAttributesEpub, novelMarkdown } from '../fixtures/markup-books.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of hostile markup: ${skip}\n`);

const BOOK_MS = 120_000;

// The one page once its load is over: the book's elements in it (not the holders it is built in),
// whether it ends in the cut note, its text's start, the most attributes an element has.
function waitForOnePage(app, name) {
  return waitForScript(app, (fileName) => {
    const frame = document.querySelector('#txt-viewer > div');
    if (state.fileName !== fileName || state.totalPages !== 1 || !frame || document.getElementById('loading').classList.contains('active')) return null;
    return {
      elements: frame.querySelectorAll('*:not(.markup-part)').length,
      cut: frame.lastElementChild?.className === 'markup-cut-note',
      starts: frame.textContent.trim().slice(0, 20),
      attributes: Math.max(0, ...Array.from(frame.querySelectorAll('*'), (element) => element.attributes.length)),
    };
  }, [name], BOOK_MS);
}

describe('hostile markup', { skip }, () => {
  let app;
  let folder;
  const books = {};
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-markup-'));
    const write = (name, text) => {
      books[name] = join(folder, name);
      writeFileSync(books[name], text);
    };
    write('novel.md', novelMarkdown());
    write('links.md', HOSTILE_MARKDOWN.links(50_000));
    write('siblings.html', HOSTILE_HTML['<p>'](300_000));
    write('attributes.html', HOSTILE_HTML.attributes(50_000));
    write('ruby.epub', await manyAttributesEpub(50_000));
    app = await launch();
    await app.open();
    await app.waitFor(() => typeof window.loadFile === 'function' && typeof window.loadMarkdown === 'function', 30_000);
  });
  after(async () => {
    await app?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  async function openWhileTimed(t, name) {
    await startTimerChain(app);
    await openPath(app, books[name]);
    // The page answers a script call while the book is being prepared and built.
    assert.equal(await app.script(() => typeof window.loadFile), 'function');
    const shown = await waitForOnePage(app, name);
    t.diagnostic(`${name}: largest timer gap ${await stopTimerChain(app)} ms`);
    return shown;
  }

  it('opens a Markdown book of 50,000 links with the page answering, then a good book as ever', async (t) => {
    const links = await openWhileTimed(t, 'links.md');
    // The paragraph and its links, the page's bound reached but not passed.
    assert.deepEqual(links, { elements: 50_001, cut: false, starts: 'link 0\nlink 1\nlink 2', attributes: 1 });
    const novel = await openWhileTimed(t, 'novel.md');
    assert.equal(novel.cut, false);
    assert.ok(novel.starts.startsWith('The Lantern Road'), novel.starts);
    assert.deepEqual(await app.script(() => [document.querySelectorAll('#txt-viewer h2').length, state.fullText.length > 150_000]), [11, true]);
  });

  it('cuts HTML of 300,000 siblings at the page\u2019s bound and an element\u2019s 50,000 attributes at its own', async (t) => {
    // The bound counts html and body too; the note is the last element.
    assert.deepEqual(await openWhileTimed(t, 'siblings.html'), { elements: 49_999, cut: true, starts: 'xxxxxxxxxxxxxxxxxxxx', attributes: 1 });
    const attributes = await openWhileTimed(t, 'attributes.html');
    assert.equal(attributes.cut, false);
    assert.ok(attributes.attributes <= 256, `${attributes.attributes} attributes`);
    assert.equal(attributes.starts, 'xy');
  });

  it('shows an EPUB section whose ruby text has 50,000 attributes with 256 of them, then a good book', async (t) => {
    await startTimerChain(app);
    await openPath(app, books['ruby.epub']);
    assert.equal(await app.script(() => typeof window.loadFile), 'function');
    const shown = await waitForScript(app, () => {
      const rt = document.querySelector('#epub-container iframe')?.contentDocument?.querySelector('rt');
      return state.fileName === 'ruby.epub' && rt ? { attributes: rt.attributes.length, text: rt.textContent } : null;
    }, [], BOOK_MS);
    t.diagnostic(`ruby.epub: largest timer gap ${await stopTimerChain(app)} ms`);
    assert.ok(shown.attributes <= 256, `${shown.attributes} attributes`);
    assert.equal(shown.text, 'y');
    await openPath(app, books['novel.md']);
    assert.equal((await waitForOnePage(app, 'novel.md')).cut, false);
  });
});
