// In-book search in the real page: `doSearch` from the query to the result list laid out, on a book
// text of about 5 MiB, for a common and a rare query; beside, in the same run, the same search when
// the text has to be lower-cased at each keystroke (the text changed between searches), and the
// first search of a book, which lower-cases it once. Prints figures; asserts nothing.
//   node bench/book-search.mjs [MiB] [runs]
import { launch } from '../tests/e2e/lib/harness.js';
import { proseWords } from '../tests/fixtures/text-books.mjs';
import { median } from './process-memory.mjs';

const mebibytes = Number(process.argv[2] ?? 5);
const runs = Number(process.argv[3] ?? 20);
const READY_MS = 120_000;
const RARE = 'zephyrine';

function bookText(bytes) {
  const chunk = `${proseWords(5000)}\n\n`;
  const parts = [];
  for (let size = 0; size < bytes; size += chunk.length) parts.push(chunk);
  parts.splice(Math.floor(parts.length / 2), 0, `A ${RARE} morning.\n\n`);
  return parts.join('');
}

const app = await launch();
try {
  await app.open();
  await app.waitFor(() => window.whenSettingsReady().then(() => typeof window.doSearch === 'function'), READY_MS);
  const text = bookText(mebibytes * 1024 * 1024);
  const figures = await app.script((bookTextArg, rare, n) => {
    // A book with no pages (as an EPUB): the hits are listed without a page.
    const variants = [`${bookTextArg} `, `${bookTextArg}  `];
    const timed = (query) => {
      const started = performance.now();
      window.doSearch(query);
      void document.getElementById('search-results').offsetHeight;
      return performance.now() - started;
    };
    window.openSearch();
    state.fullText = bookTextArg;
    const first = timed('road');
    const result = { first, length: bookTextArg.length, queries: {} };
    for (const query of ['road', rare]) {
      const cached = [];
      const lowered = [];
      state.fullText = bookTextArg;
      timed(query);
      for (let i = 0; i < n; i += 1) cached.push(timed(query));
      // The text differs from the one indexed at each search, so each search lower-cases it again.
      for (let i = 0; i < n; i += 1) {
        state.fullText = variants[i % 2];
        lowered.push(timed(query));
      }
      result.queries[query] = { cached, lowered, rows: document.querySelectorAll('#search-results .search-result').length };
    }
    window.closeSearch();
    state.fullText = '';
    return result;
  }, text, RARE, runs);
  console.log(`book text: ${(figures.length / 1024 / 1024).toFixed(2)} Mi characters; first search (lower-cases once): ${figures.first.toFixed(1)} ms`);
  for (const [query, { cached, lowered, rows }] of Object.entries(figures.queries)) {
    const kept = median(cached);
    const again = median(lowered);
    console.log(`"${query}" (${rows} rows): doSearch to results shown ${kept.toFixed(1)} ms median of ${cached.length}; `
      + `lower-casing at each keystroke ${again.toFixed(1)} ms (${(again / Math.max(kept, 0.1)).toFixed(1)}x)`);
  }
} finally {
  await app.close();
}
