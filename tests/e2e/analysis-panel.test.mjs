// The analysis panel in the real program: the story's figures fill the cards and charts, a keyword
// opens its concordance and a result turns the page, an entity opens its page and a chip replaces
// it, Re-run ignores a second press, the word look-up agrees by double-click and "Lookup", and a
// hostile chapter title runs nothing.

import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ORVEL_BINARY } from './lib/harness.js';
import { click, openPath, openTextBook, waitForAnalysis, waitForScript } from './lib/page-helpers.js';
import { programWithBooks } from './lib/suite-setup.js';
import { proseWords } from '../fixtures/text-books.mjs';

const skip = existsSync(ORVEL_BINARY) ? false : `${ORVEL_BINARY} is missing: build the program first`;
if (skip) process.stderr.write(`SKIPPING the end-to-end tests of the analysis panel: ${skip}\n`);

const READY_MS = 40_000;
const HOSTILE_TITLE = '"><img src=x onerror=window.__x=1>';
const HOSTILE_TEXT = [1, 2].map((n) => `chapter ${n} ${HOSTILE_TITLE}\n\nShe walked home. ${proseWords(300, n * 300)} He walked on.\n`).join('\n');

describe('the analysis panel', { skip }, () => {
  const run = programWithBooks({ needs: ['updateAnalysisPanel'], timeoutMs: 60_000 }, {
    prepare: ({ folder, books }) => {
      books['hostile-titles.txt'] = join(folder, 'hostile-titles.txt');
      writeFileSync(books['hostile-titles.txt'], HOSTILE_TEXT);
    },
  });
  before(async () => {
    await openPath(run.app, run.books['outline.pdf']);
    await waitForAnalysis(run.app, READY_MS);
  });

  it('fills the cards, bars, chart and lists from the analysis', async () => {
    const shown = await run.app.script(() => ({
      words: document.getElementById('m-words').textContent,
      ease: document.getElementById('m-ease').textContent,
      empty: document.getElementById('panel-empty').hidden,
      bars: document.querySelectorAll('#mini-bar-section .mini-bar-row').length,
      charts: document.querySelectorAll('#chapter-chart').length,
      chartInPanel: Boolean(document.querySelector('#panel-content #chapter-chart')),
      chartShown: !document.getElementById('chapter-chart').hidden,
      chapters: state.nlp.chapterNLP.length,
      keywords: document.querySelectorAll('#kw-list .kw-item').length,
      entities: document.querySelectorAll('#ent-list .ent-item').length,
      themes: !document.getElementById('themes-content').hidden,
      expectedWords: state.nlp.totalTokens.toLocaleString(),
    }));
    assert.equal(shown.words, shown.expectedWords);
    assert.match(shown.ease, /^(Easy read|Standard|Difficult|Very difficult) \(\d+(\.\d)?\)$/);
    assert.deepEqual(
      [shown.empty, shown.bars, shown.charts, shown.chartInPanel, shown.chartShown, shown.themes],
      [true, 5, 1, true, shown.chapters >= 2, true],
    );
    assert.ok(shown.keywords > 0 && shown.entities > 0, JSON.stringify(shown));
  });

  it('opens a keyword\'s concordance, and a result turns to its page', async () => {
    await run.app.script(() => document.querySelector('#kw-list .kw-item').click());
    const rows = await waitForScript(run.app, () => document.getElementById('concordance-modal').classList.contains('open')
      && document.querySelectorAll('#conc-results .conc-item').length, [], READY_MS);
    assert.ok(rows > 0);
    const target = await run.app.script(() => {
      const items = [...document.querySelectorAll('#conc-results .conc-item')];
      const item = items.find((row) => row.querySelector('.conc-item-pg').textContent !== `p. ${state.currentPage}`) ?? items[0];
      const page = Number(item.querySelector('.conc-item-pg').textContent.replace('p. ', ''));
      item.click();
      return page;
    });
    await waitForScript(run.app, (page) => state.currentPage === page && !document.getElementById('concordance-modal').classList.contains('open'), [target], READY_MS);
  });

  it('opens an entity\'s page, and a chip replaces it in place', async () => {
    const first = await run.app.script(() => {
      document.querySelector('#ent-list .ent-item').click();
      return document.querySelector('#ent-list .ent-name').textContent;
    });
    const page = await run.app.script(() => ({
      open: document.getElementById('entity-page').classList.contains('open'),
      name: document.getElementById('ep-name').textContent,
      meta: document.getElementById('ep-meta').textContent,
      mentions: document.querySelectorAll('#ep-mentions .ep-mention').length,
      chip: document.querySelector('#ep-cooc .ep-cooc-chip')?.textContent ?? null,
    }));
    assert.deepEqual([page.open, page.name], [true, first]);
    assert.match(page.meta, /^\d+ mentions? /);
    assert.ok(page.mentions > 0);
    if (page.chip) {
      const replaced = await run.app.script(() => {
        document.querySelector('#ep-cooc .ep-cooc-chip').click();
        return document.getElementById('ep-name').textContent;
      });
      assert.equal(replaced.toLowerCase(), page.chip.toLowerCase());
    }
    await run.app.script(() => document.querySelector('#entity-page .ep-backdrop').click());
    assert.equal(await run.app.script(() => document.getElementById('entity-page').classList.contains('open')), false);
  });

  it('re-runs once however often Re-run is pressed meanwhile', async () => {
    await run.app.script(() => {
      window.__reruns = 0;
      const real = window.runNLP;
      window.runNLP = () => {
        window.__reruns += 1;
        return real().finally(() => { window.runNLP = real; });
      };
      const button = document.querySelector('.ptab-refresh-inline');
      button.click();
      button.click();
      window.refreshAnalysis();
    });
    await waitForScript(run.app, () => !document.querySelector('.ptab-refresh-inline').classList.contains('spinning')
      && document.getElementById('notif').textContent.includes('Analysis complete'), [], READY_MS);
    assert.equal(await run.app.script(() => window.__reruns), 1);
  });

  it('looks a word up alike by double-click and by "Lookup", and runs no chapter title', async () => {
    await openTextBook(run.app, run.books['hostile-titles.txt']);
    await waitForAnalysis(run.app, READY_MS);
    const tooltip = () => ({
      word: document.getElementById('wt-word').textContent,
      freq: document.getElementById('wt-freq').textContent,
      lemma: document.getElementById('wt-lemma').textContent,
      visible: document.getElementById('word-tooltip').classList.contains('visible'),
    });
    const select = () => {
      const viewer = document.getElementById('txt-viewer');
      const walker = document.createTreeWalker(viewer, NodeFilter.SHOW_TEXT);
      let node = walker.nextNode();
      while (node && !node.data.includes('walked')) node = walker.nextNode();
      const range = document.createRange();
      range.setStart(node, node.data.indexOf('walked'));
      range.setEnd(node, node.data.indexOf('walked') + 'walked'.length);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
      const box = range.getBoundingClientRect();
      return { x: box.left + 2, y: box.top + 2 };
    };
    // The toolbar's own button, pressed as the mouse presses it, with the word selected.
    await run.app.script(`const at = (${select})(); window.showSelToolbar(at.x, at.y);`);
    await click(run.app, '#sel-toolbar .sel-lookup');
    const byLookup = await run.app.script(`return (${tooltip})();`);
    assert.equal(await run.app.script(() => document.getElementById('sel-toolbar').classList.contains('visible')), false);
    await run.app.script(() => window.hideWordTooltip());
    const byDoubleClick = await run.app.script(`const at = (${select})();
      document.getElementById('txt-viewer').dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: at.x, clientY: at.y }));
      return (${tooltip})();`);
    assert.deepEqual(byLookup, { word: 'walked', freq: byLookup.freq, lemma: 'walk', visible: true });
    assert.deepEqual(byDoubleClick, byLookup);
    assert.ok(Number(byLookup.freq) >= 2);

    const titles = await run.app.script(() => {
      window.switchPTab('themes');
      return { arc: state.nlp.sentimentArc.map(({ title }) => title), images: document.querySelectorAll('#panel img, #sentiment-summary img').length };
    });
    assert.ok(titles.arc.every((title) => title.includes(HOSTILE_TITLE)), JSON.stringify(titles.arc));
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(titles.images, 0);
    assert.equal(await run.app.script(() => window.__x === undefined), true);
  });

  it('asks for a book before re-running, and shows no themes of the book before', async () => {
    const shown = await run.app.script(() => {
      window.emptyReader();
      let runs = 0;
      const real = window.runNLP;
      window.runNLP = () => { runs += 1; return real(); };
      window.refreshAnalysis();
      window.runNLP = real;
      return {
        runs,
        toast: document.getElementById('notif').textContent,
        themesLoading: !document.getElementById('themes-loading').hidden,
        themesContent: document.getElementById('themes-content').hidden,
      };
    });
    assert.deepEqual(shown, { runs: 0, toast: 'Open a book first', themesLoading: true, themesContent: true });
  });
});
