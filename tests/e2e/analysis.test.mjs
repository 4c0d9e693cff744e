// The analysis of the open book in the real program: every loader leaves its book's analysis in
// state.nlp, a book opened while another one's analysis is under way keeps its own, and no book
// starts with the word maps of the one before. The order is observed in the page itself: every
// call of runNLP is recorded, and the test waits for all of them to end.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY } from './lib/harness.js';
import { waitForScript } from './lib/page-helpers.js';
import { programWithBooks } from './lib/suite-setup.js';
import { makeTextHeavyPdf } from '../fixtures/pdf.mjs';
import { STORY_PARAGRAPHS } from '../fixtures/story.mjs';
import { analyseText } from '../../ui/lib/analysis/analyse-text.js';
import { tokenize } from '../../ui/lib/chrome/tokenize.js';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the analysis: ${skip}\n`);

const FIRST_BOOK_TIMEOUT_MS = 40_000;

// Records every run of the analysis (the book's text when it started and the word maps it found),
// and, when `then` is given, opens that book as soon as the first run has started.
function watchRuns(app, then = null) {
  return app.script((nextBook) => {
    const real = window.__realRunNLP ?? window.runNLP;
    window.__realRunNLP = real;
    window.__runs = [];
    window.runNLP = () => {
      const run = {
        text: state.fullText.slice(0, 40),
        mapsAtStart: state.wordFreqMap.size,
        ended: false,
        // What the reader showed as the run was asked for: the book's first page, or nothing yet.
        pageShown: document.querySelector('#txt-viewer')?.textContent.trim().slice(0, 40) ?? '',
      };
      window.__runs.push(run);
      const done = real().finally(() => { run.ended = true; });
      run.panelLine = document.getElementById('panel-empty').textContent;
      if (nextBook) {
        const path = nextBook;
        nextBook = null;
        window.OrvelNative.readFile(path).then((bytes) => window.loadFile(new File([bytes], path.split('/').pop())));
      }
      return done;
    };
  }, then);
}

function openBook(app, path) {
  return app.script(async (filePath) => {
    const bytes = await window.OrvelNative.readFile(filePath);
    window.loadFile(new File([bytes], filePath.split('/').pop()));
  }, path);
}

async function waitForRuns(app, count) {
  await waitForScript(app, (wanted) => window.__runs.length >= wanted && window.__runs.every((run) => run.ended), [count], FIRST_BOOK_TIMEOUT_MS);
}

// The open book's analysis, and what the same engine makes of its text in Node.
async function analysisOfOpenBook(app) {
  const page = await app.script(() => ({
    fullText: state.fullText,
    chapterTexts: state.chapterTexts.map(({ title, text }) => ({ title, text })),
    nlp: state.nlp,
    freq: [...state.wordFreqMap],
    rank: [...state.wordRankMap],
  }));
  const expected = analyseText(page.fullText, page.chapterTexts);
  return { page, expected: JSON.parse(JSON.stringify({ nlp: expected.result, freq: [...expected.wordFreqMap], rank: [...expected.wordRankMap] })) };
}

describe('the analysis of the open book', { skip }, () => {
  const run = programWithBooks({ needs: ['runNLP'], timeoutMs: 60_000 }, {
    prepare: ({ folder, books }) => {
      books['long.pdf'] = join(folder, 'long.pdf');
      writeFileSync(books['long.pdf'], makeTextHeavyPdf(60));
    },
  });

  it('leaves an EPUB its own analysis', async () => {
    await watchRuns(run.app);
    await openBook(run.app, run.books['epub3.epub']);
    await waitForRuns(run.app, 1);
    const { page, expected } = await analysisOfOpenBook(run.app);
    assert.ok(page.nlp.totalTokens > 100 && page.nlp.chapterNLP.length > 1, JSON.stringify(page.nlp).slice(0, 200));
    assert.deepEqual({ nlp: page.nlp, freq: page.freq, rank: page.rank }, expected);
    // The analysis counted the book's words on its way (the status line reads the count), and kept
    // no token list of the whole text.
    assert.deepEqual(await run.app.script(() => [state._cachedWordCount, state._cachedTokens ?? null]), [tokenize(page.fullText).length, null]);
  });

  // A text book is read while its analysis waits its delay and runs: page 1 is on screen when the run
  // starts, the panel says the analysis is under way, and the run leaves the book its own figures.
  for (const book of ['paged.txt', 'styled.docx', 'mill.mobi', 'hedge.fb2', 'notes.md']) {
    it(`shows page 1 of ${book} before its analysis starts`, async () => {
      await watchRuns(run.app);
      await openBook(run.app, run.books[book]);
      await waitForRuns(run.app, 1);
      const [first] = await run.app.script(() => window.__runs);
      assert.notEqual(first.pageShown, '', book);
      assert.equal(first.panelLine, 'Analysing\u2026');
      assert.equal(await run.app.script(() => document.getElementById('panel-empty').textContent), 'Open a book to see analysis');
      const { page, expected } = await analysisOfOpenBook(run.app);
      assert.deepEqual({ nlp: page.nlp, freq: page.freq, rank: page.rank }, expected);
    });
  }

  // The worker is counted by wrapping the page's Worker; the stand-ins fail as a worker may. Each
  // case starts with no book open, which lets the worker kept from earlier analyses go.
  const workers = {
    'in a worker': () => {
      window.analysisWorkers = 0;
      window.Worker = class extends window.PageWorker {
        constructor(url, options) {
          super(url, options);
          if (String(url).includes('/analysis-worker')) window.analysisWorkers += 1;
        }
      };
    },
    'on the page when its worker cannot be made': () => {
      window.Worker = class {
        constructor() {
          throw new Error('no worker today');
        }
      };
    },
    'on the page when its worker never answers': () => {
      window.Worker = class {
        postMessage() {}
        terminate() {}
      };
    },
  };
  for (const [where, install] of Object.entries(workers)) {
    it(`analyses a book ${where}, to the same result`, async () => {
      await run.app.script(() => {
        window.PageWorker ??= window.Worker;
        window.emptyReader();
      });
      await run.app.script(install);
      try {
        await watchRuns(run.app);
        await openBook(run.app, run.books['epub2.epub']);
        await waitForRuns(run.app, 1);
        const { page, expected } = await analysisOfOpenBook(run.app);
        assert.deepEqual({ nlp: page.nlp, freq: page.freq, rank: page.rank }, expected);
        assert.equal(await run.app.script(() => window.getCachedWordCount()), tokenize(page.fullText).length);
        if (where === 'in a worker') {
          assert.equal(await run.app.script(() => window.analysisWorkers), 1);
          assert.doesNotMatch(run.app.log(), /the analysis runs on the page/);
        }
      } finally {
        await run.app.script(() => { window.Worker = window.PageWorker; });
      }
    });
  }

  it('analyses a long book, whose chapters other workers read, to the result it reaches alone', async () => {
    // Twelve chapters of about 30,000 characters, with text between them: enough for the share.
    const chapters = Array.from({ length: 12 }, (_, n) => {
      const paragraphs = [];
      for (let length = 0, k = n; length < 30_000; k += 1) {
        paragraphs.push(STORY_PARAGRAPHS[k % STORY_PARAGRAPHS.length]);
        length += paragraphs.at(-1).length + 2;
      }
      return { title: `Chapter ${n + 1}`, text: paragraphs.join('\n\n') };
    });
    const fullText = `Contents.\n\n${chapters.map(({ text }) => text).join('\n\n* * *\n\n')}\n\nThe end.`;
    const logBefore = run.app.log().length;
    const page = await run.app.asyncScript(async (text, chapterTexts, done) => {
      window.emptyReader();
      Object.assign(state, { fullText: text, chapterTexts, nlp: null, _cachedTokens: null, _cachedWordCount: null });
      await window.runNLP();
      done(JSON.parse(JSON.stringify({
        nlp: state.nlp, freq: [...state.wordFreqMap], rank: [...state.wordRankMap],
        counts: state.chapterWordCounts.map((counts) => [...counts]), words: state._cachedWordCount,
      })));
    }, fullText, chapters);
    const alone = analyseText(fullText, chapters, { countWords: true });
    assert.deepEqual(page, JSON.parse(JSON.stringify({
      nlp: alone.result, freq: [...alone.wordFreqMap], rank: [...alone.wordRankMap],
      counts: alone.chapterWordCounts.map((counts) => [...counts]), words: alone.wordCount,
    })));
    assert.doesNotMatch(run.app.log().slice(logBefore), /the analysis runs on the page/);
  });

  it('keeps its worker from book to book, and makes another once a worker has failed', async () => {
    await run.app.script(() => {
      window.PageWorker ??= window.Worker;
      window.emptyReader();
      window.analysisWorkers = 0;
      // The first analysis worker made fails on its first analysis, as one whose thread dies would.
      window.Worker = class extends window.PageWorker {
        constructor(url, options) {
          super(url, options);
          if (!String(url).includes('/analysis-worker')) return;
          window.analysisWorkers += 1;
          this.failing = window.analysisWorkers === 1;
        }

        postMessage(...args) {
          if (!this.failing) return super.postMessage(...args);
          return setTimeout(() => this.onerror?.(new ErrorEvent('error', { message: 'the worker was lost' })), 0);
        }
      };
    });
    const logBefore = run.app.log().length;
    try {
      const made = [];
      for (const book of ['epub2.epub', 'epub3.epub', 'three-chapters.epub']) {
        await watchRuns(run.app);
        await openBook(run.app, run.books[book]);
        await waitForRuns(run.app, 1);
        const { page, expected } = await analysisOfOpenBook(run.app);
        assert.deepEqual({ nlp: page.nlp, freq: page.freq, rank: page.rank }, expected, book);
        assert.equal(await run.app.script(() => window.getCachedWordCount()), tokenize(page.fullText).length, book);
        made.push(await run.app.script(() => window.analysisWorkers));
      }
      // The failed worker's book was analysed on the page; the next book had a new worker, which the
      // third book found kept.
      assert.deepEqual(made, [1, 2, 2]);
      assert.equal(run.app.log().slice(logBefore).match(/the analysis runs on the page, its worker failed: .*the worker was lost/g)?.length, 1);
    } finally {
      await run.app.script(() => { window.Worker = window.PageWorker; });
    }
  });

  it('a large then a small book opened at once leave the small one\'s analysis and no earlier word maps', async () => {
    await watchRuns(run.app, run.books['pages-5.pdf']);
    await openBook(run.app, run.books['long.pdf']);
    await waitForRuns(run.app, 2);
    const runs = await run.app.script(() => window.__runs);
    assert.equal(runs.length, 2);
    // Each book starts with empty word maps: the EPUB's figures are gone from the first look-up on.
    assert.deepEqual(runs.map((run) => run.mapsAtStart), [0, 0]);
    assert.match(runs[0].text, /^Page 1 of 60/);
    assert.match(runs[1].text, /^Page 1 of 5/);
    const { page, expected } = await analysisOfOpenBook(run.app);
    assert.match(page.fullText, /^Page 1 of 5/);
    assert.deepEqual({ nlp: page.nlp, freq: page.freq, rank: page.rank }, expected);
    // The word count is the whole book's, and a book analysed by its chapters keeps no token list of
    // its whole text (the word count was all it would serve).
    assert.deepEqual(await run.app.script(() => [window.getCachedWordCount(), state._cachedTokens ?? null]), [tokenize(page.fullText).length, null]);
  });
});
