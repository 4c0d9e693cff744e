// The search across library books in the real page: runXSearch over 50 cached texts of 500,000
// characters and a 3 MB open book, for a rare and a common query, beside (in the same run) a plain
// implementation of the rule: every sentence split out and lower-cased. The first search of an
// opening reads the cached texts from IndexedDB (and lower-cases them); it is timed apart.
// Prints figures; asserts nothing.
//   node bench/library-search.mjs [books] [runs]
import { launch } from '../tests/e2e/lib/harness.js';
import { median } from './process-memory.mjs';

const books = Number(process.argv[2] ?? 50);
const runs = Number(process.argv[3] ?? 7);
const QUERIES = { rare: 'quartz lantern', common: 'the' };

const app = await launch();
try {
  await app.open();
  await app.waitFor(() => window.OrvelNative && typeof window.runXSearch === 'function', 60_000);
  await app.script(() => window.whenSettingsReady());
  await app.script(async (bookCount) => {
    const words = 'the river ran past old stone walls where people walked slowly and talked about nothing much at all'.split(' ');
    const makeText = (length, seed) => {
      const parts = [];
      let size = 0;
      let n = seed;
      while (size < length) {
        n = (n * 1103515245 + 12345) % 2147483648;
        const sentence = Array.from({ length: 8 + (n % 12) }, (_, i) => words[(n >> (i % 16)) % words.length]).join(' ');
        const piece = `${sentence.charAt(0).toUpperCase()}${sentence.slice(1)}${n % 7 ? '.' : '?'} `;
        parts.push(piece);
        size += piece.length;
      }
      return parts.join('').slice(0, length);
    };
    window.__benchTexts = [];
    for (let i = 0; i < bookCount; i += 1) {
      const id = `bench_${i}_txt_500000`;
      let text = makeText(500_000, i + 1);
      if (i === bookCount - 1) text = `${text.slice(0, 400_000)} A quartz lantern glowed on the shelf. ${text.slice(400_000)}`.slice(0, 500_000);
      await window.libPut({ id, name: `bench ${i}.txt`, title: `Bench ${i}`, fileType: 'txt', size: 500_000, needsReopen: true, totalPages: 200, lastOpened: i });
      await window.putCachedText(id, text, 2_000_000);
      window.__benchTexts.push({ text, totalPages: 200, length: 2_000_000 });
    }
    const open = makeText(3_000_000, 99);
    Object.assign(window.state, { fullText: open, fileName: 'open.txt', bookTitle: 'Open', totalPages: 1000, _libId: null });
    window.__benchTexts.unshift({ text: open, totalPages: 1000, length: open.length });
  }, books);

  // Times in ms, measured in the page: the opening's first search, then each later one.
  const timeSearch = (query) => app.script(async (text, count) => {
    window.openXSearch();
    let started = performance.now();
    await window.runXSearch(text);
    const first = performance.now() - started;
    const later = [];
    for (let i = 0; i < count; i += 1) {
      started = performance.now();
      await window.runXSearch(text);
      later.push(performance.now() - started);
    }
    const status = document.getElementById('xs-status').textContent;
    window.closeXSearch();
    return { first, later, status };
  }, query, runs);

  const timePlain = (query) => app.script((text, count) => {
    const plain = (q) => {
      const groups = [];
      for (const target of window.__benchTexts) {
        const hits = [];
        for (const sentence of target.text.match(/[^.!?]{20,}[.!?]*/g) ?? []) {
          if (hits.length === 15) break;
          if (!sentence.toLowerCase().includes(q)) continue;
          const pct = target.text.indexOf(sentence) / target.length;
          hits.push({ sentence: sentence.trim(), page: Math.max(1, Math.round(pct * target.totalPages)), pct });
        }
        if (hits.length) groups.push(hits);
      }
      return groups;
    };
    const times = [];
    let groups = [];
    for (let i = 0; i < count; i += 1) {
      const started = performance.now();
      groups = plain(text.toLowerCase());
      times.push(performance.now() - started);
    }
    return { times, hits: groups.reduce((sum, hits) => sum + hits.length, 0) };
  }, query, runs);

  console.log(`library search: ${books} cached texts of 500,000 characters and a 3 MB open book, ${runs} runs`);
  for (const [kind, query] of Object.entries(QUERIES)) {
    const ours = await timeSearch(query);
    const plain = await timePlain(query);
    const oursMedian = median(ours.later);
    const plainMedian = median(plain.times);
    console.log(`  ${kind} "${query}": runXSearch ${oursMedian.toFixed(1)} ms (first of the opening, with the IndexedDB read: `
      + `${ours.first.toFixed(1)} ms; ${ours.status}) | plain split ${plainMedian.toFixed(1)} ms (${plain.hits} hits) | ratio ${(oursMedian / plainMedian).toFixed(3)}`);
  }
} finally {
  await app.close();
}
