// The PDF text layer in the real program: how closely the engine lays its words over their print,
// how many elements it takes, and what it adds to a page turn. For each book (the generated
// 1,000-page one and the real manuals of bench/debian-books.mjs), pages 100 → 110 are turned to;
// on each, every word's laid-out edges (measured by the engine with a range over the word) are
// compared with its printed box from MuPDF. Then page turns, alternating turn by turn with the
// layer hidden, so that the layer's own cost is their difference in one run. Prints figures;
// asserts nothing.
//   node bench/pdf-text-layer.mjs [turns]

import { basename } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { pdfBenchBooks } from './pdf-bench-books.mjs';
import { PAGE_TIMING_SCRIPT } from './page-timing-script.mjs';
import { median } from './process-memory.mjs';

const TURNS = Number(process.argv[2] ?? 20);
const FIRST_PAGE = 100;
const LAST_PAGE = 110;
const SCRIPT_TIMEOUT_MS = 600_000;

function measure(app, path) {
  return app.asyncScript((filePath, firstPage, lastPage, turns, done) => {
    const { nextPaint, until } = window.pageTiming;
    const layerOf = (page) => document.querySelector(`.pdf-page-wrap[data-page="${page}"] .pdf-text-layer`);

    // The printed words of a page, as MuPDF boxes them, in CSS pixels from the page's corner.
    function printedWords(number) {
      const page = state.pdfDoc.loadPage(number - 1);
      const structured = page.toStructuredText('preserve-spans');
      const [originLeft] = page.getBounds();
      const words = [];
      let text = '';
      let left = Infinity;
      let right = -Infinity;
      const end = () => {
        if (text && right > left) words.push({ text, left: (left - originLeft) * state.zoom, right: (right - originLeft) * state.zoom });
        text = '';
        left = Infinity;
        right = -Infinity;
      };
      structured.walk({
        onChar(character, _origin, _font, _size, quad) {
          if (/^\s*$/.test(character)) {
            end();
            return;
          }
          left = Math.min(left, quad[0], quad[2], quad[4], quad[6]);
          right = Math.max(right, quad[0], quad[2], quad[4], quad[6]);
          text += character;
        },
        endLine: end,
      });
      structured.destroy();
      page.destroy();
      return words;
    }

    // The words of a drawn layer where the engine laid them out.
    function laidWords(layer) {
      const origin = layer.getBoundingClientRect().left;
      const words = [];
      const texts = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
      for (let node = texts.nextNode(); node; node = texts.nextNode()) {
        for (const match of node.data.matchAll(/\S+/g)) {
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          const box = range.getBoundingClientRect();
          words.push({ text: match[0], left: box.left - origin, right: box.right - origin });
        }
      }
      return words;
    }

    (async () => {
      window.loadFile(await window.OrvelFiles.fromPath(filePath));
      await until(() => state.fullText !== '');
      window.dismissSavePrompt?.();

      const drifts = [];
      let elements = 0;
      let words = 0;
      let pages = 0;
      let unmatched = 0;
      for (let number = firstPage; number <= Math.min(lastPage, state.totalPages); number++) {
        window.goToPage(number);
        await until(() => layerOf(number));
        const layer = layerOf(number);
        const printed = printedWords(number);
        const laid = laidWords(layer);
        pages += 1;
        words += printed.length;
        elements += layer.querySelectorAll('*').length;
        printed.forEach((word, i) => {
          const shown = laid[i];
          if (shown?.text !== word.text) unmatched += 1;
          else drifts.push(Math.max(Math.abs(shown.left - word.left), Math.abs(shown.right - word.right)));
        });
      }

      const hide = document.createElement('style');
      document.head.append(hide);
      const times = { shown: [], hidden: [] };
      window.goToPage(firstPage);
      await nextPaint();
      for (let i = 0; i < turns; i++) {
        for (const kind of ['shown', 'hidden']) {
          hide.textContent = kind === 'hidden' ? '.pdf-text-layer { display: none; }' : '';
          await nextPaint();
          if (state.currentPage >= state.totalPages) window.goToPage(firstPage);
          await nextPaint();
          const started = performance.now();
          window.nextPage();
          await nextPaint();
          times[kind].push(performance.now() - started);
        }
      }
      hide.remove();
      return { pages, words, elements, unmatched, drifts, times, zoom: state.zoom };
    })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
  }, path, FIRST_PAGE, LAST_PAGE, TURNS);
}

async function measureBook(path) {
  const app = await launch();
  try {
    await app.open();
    await app.session.command('POST', '/timeouts', { script: SCRIPT_TIMEOUT_MS });
    await app.waitFor(() => document.documentElement.dataset.mupdf === 'ready', 60_000);
    await app.script(PAGE_TIMING_SCRIPT);
    const figures = await measure(app, path);
    if (figures.error) throw new Error(`the reader failed: ${figures.error}`);
    return figures;
  } finally {
    await app.close();
  }
}

const quantile = (sorted, share) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];

const { books, remove } = pdfBenchBooks();

try {
  console.log(`pages ${FIRST_PAGE}–${LAST_PAGE}; a word's drift is the furthest its laid-out edges stand from its print`);
  console.log('book | words a page | layer elements a page | drift median / 90 % / max (px) | words not found | turn, layer shown / hidden (median) | layer\'s share');
  for (const path of books) {
    const f = await measureBook(path);
    const drifts = f.drifts.sort((a, b) => a - b);
    const shown = median(f.times.shown);
    const hidden = median(f.times.hidden);
    console.log([
      basename(path),
      (f.words / f.pages).toFixed(0),
      (f.elements / f.pages).toFixed(0),
      [0.5, 0.9, 1].map((share) => quantile(drifts, share).toFixed(2)).join(' / '),
      f.unmatched,
      `${shown.toFixed(0)} / ${hidden.toFixed(0)} ms`,
      `${(shown - hidden).toFixed(0)} ms`,
    ].join(' | '));
  }
} finally {
  remove();
}
