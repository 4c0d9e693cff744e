// The backup of a large library in the real page: building it, importing it into an empty library
// and again into itself, beside writing the same records with libPut alone in the same run (the
// import's measure). Prints figures; asserts nothing.
//   node bench/backup-merge.mjs [books] [highlights] [runs]
import { launch } from '../tests/e2e/lib/harness.js';
import { median } from './process-memory.mjs';

const books = Number(process.argv[2] ?? 1000);
const highlights = Number(process.argv[3] ?? 20000);
const runs = Number(process.argv[4] ?? 3);

const app = await launch();
try {
  await app.open();
  await app.waitFor(() => window.OrvelNative && typeof window.applyOrvelData === 'function', 60_000);
  await app.script(() => window.whenSettingsReady());
  await app.script((bookCount, highlightCount) => {
    const records = Array.from({ length: bookCount }, (_, i) => ({
      id: `bench_book_${i}_pdf_${1000 + i}`, name: `bench book ${i}.pdf`, title: `Bench Book ${i}`, contentHash: null, folder: i % 10 ? null : 'Shelf',
      subjects: [`Subject ${i % 40}`], fileType: 'pdf', size: 1000 + i, addedAt: i, lastOpened: i, lastPage: 1, totalPages: 100, wordCount: 0,
      needsReopen: true, cover: null, readStatus: null,
    }));
    const marks = Array.from({ length: highlightCount }, (_, i) => ({
      id: `h${i}`, bookKey: records[i % bookCount].id, page: 1 + (i % 100), text: `highlighted passage number ${i}`, color: 'yellow', ts: i,
    }));
    window.__benchRecords = records;
    window.__benchDoc = { _orvel: true, version: 3, books: records, highlights: marks, bookmarks: [], folders: ['Shelf'], subjects: [] };
  }, books, highlights);

  const reset = () => app.script(async () => {
    await window.libClear();
    window.state.highlights = [];
    window.persist();
  });
  // Each step answers its time in ms, measured in the page.
  const STEPS = {
    libPut: (done) => {
      const started = performance.now();
      (async () => { for (const record of window.__benchRecords) await window.libPut(record); })()
        .then(() => done(performance.now() - started), (e) => done(`failed: ${e}`));
    },
    import: (done) => {
      const started = performance.now();
      window.applyOrvelData(window.__benchDoc).then(() => done(performance.now() - started), (e) => done(`failed: ${e}`));
    },
    build: (done) => {
      const started = performance.now();
      window.buildOrvelBackup().then(() => done(performance.now() - started), (e) => done(`failed: ${e}`));
    },
  };

  const figures = { libPut: [], importEmpty: [], build: [], importSelf: [] };
  for (let run = 0; run < runs; run += 1) {
    await reset();
    figures.libPut.push(await app.asyncScript(STEPS.libPut));
    await reset();
    figures.importEmpty.push(await app.asyncScript(STEPS.import));
    figures.build.push(await app.asyncScript(STEPS.build));
    figures.importSelf.push(await app.asyncScript(STEPS.import));
  }
  await reset();

  for (const [name, values] of Object.entries(figures)) {
    const failed = values.find((ms) => typeof ms === 'string');
    console.log(failed ? `${name}: ${failed}` : `${name} (${books} books, ${highlights} highlights): median ${median(values).toFixed(0)} ms over ${runs} runs (${values.map((ms) => ms.toFixed(0)).join(', ')})`);
  }
  const ratio = median(figures.importEmpty) / median(figures.libPut);
  console.log(`import into an empty library / libPut of the same records: ${ratio.toFixed(2)}× (target at most 1.5×)`);
} finally {
  await app.close();
}
process.exit(0);
