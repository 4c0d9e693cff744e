// A long PDF in the real program: its first page is on screen, with its text layer, while the text
// of the book is still being read (in a worker, or on the page's thread when the worker fails);
// pages turn meanwhile; a book opened meanwhile gets nothing of it; and the text it ends with is the
// text MuPDF gives when every page is read in one go.
// The order of what happens is observed in the page itself, never a time.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ORVEL_BINARY, launch } from './lib/harness.js';
import { openReader, reportFailures, waitForAnalysis } from './lib/page-helpers.js';
import { makeFixtures } from '../fixtures/index.mjs';
import { makeTextHeavyPdf } from '../fixtures/pdf.mjs';
import { withDocument } from '../fixtures/mupdf-documents.mjs';
import { extractPdfText } from '../../ui/lib/reader/pdf-text.js';
import { tokenize } from '../../ui/lib/chrome/tokenize.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of reading a long PDF's text: ${skip}\n`);

const FIRST_BOOK_TIMEOUT_MS = 40_000;
const PAGES = 300;

// Opens the book at `path` and watches it load: answers, in the order they happened, each page
// whose text layer was filled ({ page, textRead, status }) and the moment the contents list was
// built ({ contents, textRead }), once the load has ended. The moment a page is first seen drawn,
// as a user would act on it: `turnsTo` (a page number) is turned to by Next, one page at a time,
// and `then` (a book's path) is opened once page 1 is there.
function openAndWatch(app, path, { turnsTo = 1, then = null } = {}) {
  return app.asyncScript((bookPath, lastPage, nextBook, done) => {
    const events = [];
    const seen = new WeakSet();
    const textRead = () => state.fullText !== '';
    const status = () => document.getElementById('stat-words').textContent;
    const open = async (file) => {
      const bytes = await window.OrvelNative.readFile(file);
      window.loadFile(new File([bytes], file.split('/').pop()));
    };
    const pages = new MutationObserver(() => {
      for (const layer of document.querySelectorAll('#canvas-area .pdf-text-layer')) {
        if (seen.has(layer) || !layer.querySelector('span')) continue;
        seen.add(layer);
        const page = Number(layer.dataset.page);
        events.push({ page, textRead: textRead(), status: status() });
        if (page < lastPage) window.nextPage();
        if (page === 1 && nextBook) {
          open(nextBook);
          nextBook = null;
        }
      }
    });
    const contents = new MutationObserver(() => {
      if (!document.querySelector('#toc-list .toc-item')) return;
      events.push({ contents: true, textRead: textRead() });
      pages.disconnect();
      contents.disconnect();
      done(events);
    });
    document.getElementById('toc-list').replaceChildren();
    pages.observe(document.getElementById('canvas-area'), { childList: true, subtree: true });
    contents.observe(document.getElementById('toc-list'), { childList: true });
    open(bookPath);
  }, path, turnsTo, then);
}

const eventNames = (events) => events.map((event) => (event.contents ? 'contents' : `page ${event.page}`));

// The text MuPDF gives for every page read in one go, in Node.
function singleThreadText(bytes) {
  return withDocument(bytes, async (doc) => {
    const pages = [];
    for (let i = 0; i < doc.countPages(); i++) {
      const page = doc.loadPage(i);
      const text = page.toStructuredText();
      pages.push(`${text.asText()}\n`);
      text.destroy();
      page.destroy();
    }
    let length = 0;
    const offsets = pages.map((text) => {
      const offset = length;
      length += text.length;
      return offset;
    });
    const { chapters } = await extractPdfText(doc);
    return { fullText: pages.join(''), offsets, chapters };
  });
}

// The text a load ended with, and the word count the status line shows.
async function loadedText(app) {
  await waitForAnalysis(app);
  const loaded = await app.script(() => ({
    fileName: state.fileName,
    pages: state.totalPages,
    fullText: state.fullText,
    offsets: state.pdfPageOffsets,
    chapters: state.chapterTexts,
    words: window.getCachedWordCount(),
    status: document.getElementById('stat-words').textContent,
    statusOfWords: `${window.getCachedWordCount().toLocaleString()} words`,
    contents: document.querySelectorAll('#toc-list .toc-item').length,
  }));
  assert.equal(loaded.status, loaded.statusOfWords, 'the status line gives the word count once the text is read');
  assert.equal(loaded.words, tokenize(loaded.fullText).length);
  return loaded;
}

function assertSameText(loaded, expected) {
  assert.equal(loaded.fullText, expected.fullText);
  assert.deepEqual(loaded.offsets, expected.offsets);
  assert.deepEqual(loaded.chapters, expected.chapters);
}

describe('a long PDF', { skip }, () => {
  let app;
  let folder;
  let books;
  let longBook;
  reportFailures(() => app);

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvel-pdf-text-'));
    books = await makeFixtures(folder);
    longBook = makeTextHeavyPdf(PAGES);
    books['long.pdf'] = join(folder, 'long.pdf');
    writeFileSync(books['long.pdf'], longBook);
    app = await launch();
    await openReader(app, { engine: true, timeoutMs: FIRST_BOOK_TIMEOUT_MS });
    // The page's own workers, for the tests that stand others in for them.
    await app.script(() => {
      window.PageWorker = window.Worker;
    });
  });
  after(async () => {
    await app?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('shows page 1 with its text layer while the text is read, and ends with the text of a single-thread read', async () => {
    // Counts the workers the page makes, leaving them as they are.
    await app.script(() => {
      window.workersMade = 0;
      window.Worker = class extends window.PageWorker {
        constructor(...args) {
          super(...args);
          window.workersMade += 1;
        }
      };
    });
    const events = await openAndWatch(app, books['long.pdf']);
    assert.deepEqual(eventNames(events), ['page 1', 'contents']);
    assert.equal(events[0].textRead, false, 'page 1 was on screen before the text was read');
    assert.match(events[0].status, /^Reading text\u2026 \d+%$/);
    assert.equal(events[1].textRead, true, 'the contents follow the text');

    const loaded = await loadedText(app);
    assertSameText(loaded, await singleThreadText(longBook));
    assert.deepEqual([loaded.pages, loaded.chapters.length, loaded.contents], [PAGES, 10, 12]);
    assert.ok(await app.script(() => window.workersMade) >= 1, 'the text was read in workers');
    assert.doesNotMatch(app.log(), /the PDF worker failed/);
    await app.script(() => window.dismissSavePrompt?.());
  });

  // Workers standing in for one that fails: the page reads the text itself, as it would have.
  const failingWorkers = {
    'never answers': () => {
      window.Worker = class {
        postMessage() {}
        terminate() {}
      };
    },
    'cannot be made': () => {
      window.Worker = class {
        constructor() {
          throw new Error('no worker today');
        }
      };
    },
    // The book's real worker, which opens the book and draws its pages, fails once asked for text:
    // the page reads the text itself.
    'fails on the text it is asked for': () => {
      window.Worker = class extends window.PageWorker {
        postMessage(message, ...rest) {
          if (message?.ask !== 'text') return super.postMessage(message, ...rest);
          setTimeout(() => this.onmessage?.({ data: { failed: 'out of memory' } }), 0);
          return undefined;
        }
      };
    },
    // The book's real worker, given an engine it cannot start (one that asks for what MuPDF's
    // module does not give), fails before it has opened the book: the page opens it itself.
    'has no engine that starts': () => {
      window.PageEngine ??= window.mupdfEngineBytes;
      window.mupdfEngineBytes = new Uint8Array([
        0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
        // one type: a function of nothing to nothing
        0x01, 0x04, 0x01, 0x60, 0x00, 0x00,
        // one import of that type: env.nope
        0x02, 0x0c, 0x01, 0x03, 0x65, 0x6e, 0x76, 0x04, 0x6e, 0x6f, 0x70, 0x65, 0x00, 0x00,
      ]).buffer;
    },
  };
  // What the log must tell of a failure, where the reading surely meets it.
  const failureTold = {
    'fails on the text it is asked for': /the PDF worker failed, the page goes on without it:.*out of memory/,
    'has no engine that starts': /the PDF worker failed, the page goes on without it:.*the engine did not start/,
  };
  for (const [name, install] of Object.entries(failingWorkers)) {
    it(`reads the text on the page's thread when the worker ${name}`, async () => {
      // The run's worker is ended, for the book to get one made as the case has it.
      await app.script(install);
      await app.script(() => window.endBookWorker());
      try {
        const events = await openAndWatch(app, books['long.pdf']);
        assert.deepEqual(eventNames(events), ['page 1', 'contents']);
        assert.equal(events[0].textRead, false);
        assertSameText(await loadedText(app), await singleThreadText(longBook));
        if (failureTold[name]) assert.match(app.log(), failureTold[name]);
      } finally {
        await app.script(() => {
          window.Worker = window.PageWorker;
          if (window.PageEngine) window.mupdfEngineBytes = window.PageEngine;
          window.endBookWorker();
          window.dismissSavePrompt?.();
        });
      }
    });
  }

  it('turns pages while the text is still being read', async () => {
    const events = await openAndWatch(app, books['long.pdf'], { turnsTo: 3 });
    assert.deepEqual(eventNames(events), ['page 1', 'page 2', 'page 3', 'contents']);
    assert.deepEqual(events.slice(0, 3).map((event) => event.textRead), [false, false, false]);
    const shown = await app.script(() => ({
      page: state.currentPage,
      pages: [...document.querySelectorAll('.pdf-page-wrap')].map((wrap) => Number(wrap.dataset.page)),
      box: document.getElementById('page-input').value,
    }));
    assert.deepEqual(shown, { page: 3, pages: [3], box: '3' }, 'the end of the load leaves the reader where it was turned to');
    await app.script(() => window.dismissSavePrompt?.());
  });

  it('gives a book opened while the text is read nothing of the first one', async () => {
    const second = books['word-pages.pdf'];
    const events = await openAndWatch(app, books['long.pdf'], { then: second });
    // The second book's page 1 and contents; the first one's reading stopped before its contents.
    assert.deepEqual(eventNames(events), ['page 1', 'page 1', 'contents']);
    assert.equal(events[0].textRead, false);
    const expected = await singleThreadText(readFileSync(second));
    const check = async () => {
      const loaded = await loadedText(app);
      assert.deepEqual([loaded.fileName, loaded.pages, loaded.contents], ['word-pages.pdf', 8, 8]);
      assertSameText(loaded, expected);
    };
    await check();
    // Long enough for the first book's reading to have ended, had it gone on: nothing of it arrives late.
    await new Promise((r) => setTimeout(r, 3000));
    await check();
    await app.script(() => window.dismissSavePrompt?.());
  });
});
