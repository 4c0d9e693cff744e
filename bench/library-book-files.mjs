// A library book's bytes stored and read back through the page, as a save in mode local and a
// reopen from the library do it (OrvelStorage.saveFile and loadFile, over the host's book_save and
// book_load): the time of each and the peak memory of every process of the program during each.
// Prints figures; asserts nothing.
//   node bench/library-book-files.mjs [book MiB] [runs]
import { launch } from '../tests/e2e/lib/harness.js';
import { median, mib, peakMemory, resetPeaks } from './process-memory.mjs';

const bookMiB = Number(process.argv[2] ?? 150);
const runs = Number(process.argv[3] ?? 3);
const BOOK_ID = 'bench_book_pdf_0';

const app = await launch();
try {
  await app.open();
  await app.waitFor(() => window.OrvelStorage && window.OrvelNative && document.documentElement.dataset.mupdf === 'ready', 60_000);
  await app.asyncScript((size, done) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 1) bytes[i] = (i * 31 + (i >>> 12)) & 0xff;
    window.__benchBook = bytes;
    done(true);
  }, bookMiB * 1048576);

  const steps = { save: [], load: [] };
  const peaks = { save: new Map(), load: new Map() };
  const step = async (name, script) => {
    resetPeaks(peakMemory(app.pid()).map((p) => p.pid));
    const ms = await app.asyncScript(script, BOOK_ID);
    steps[name].push(ms);
    for (const { pid, name: process, peakBytes } of peakMemory(app.pid())) {
      const key = `${process} (${pid})`;
      peaks[name].set(key, Math.max(peaks[name].get(key) ?? 0, peakBytes));
    }
  };

  for (let run = 0; run < runs; run += 1) {
    await step('save', (id, done) => {
      const started = performance.now();
      window.OrvelStorage.saveFile({ id }, window.__benchBook, 'local').then(() => done(performance.now() - started), (e) => done(`failed: ${e}`));
    });
    await step('load', (id, done) => {
      const started = performance.now();
      window.OrvelStorage.loadFile({ id, _diskStored: true }).then((bytes) => {
        const ms = performance.now() - started;
        done(bytes.byteLength === window.__benchBook.byteLength ? ms : `failed: ${bytes.byteLength} bytes came back`);
      }, (e) => done(`failed: ${e}`));
    });
  }
  await app.script((id) => window.OrvelStorage.deleteFile({ id, _diskStored: true }), BOOK_ID);

  for (const name of ['save', 'load']) {
    const failed = steps[name].find((ms) => typeof ms === 'string');
    if (failed) console.log(`${name} of a ${bookMiB} MiB book: ${failed}`);
    else console.log(`${name} of a ${bookMiB} MiB book through the page: median ${median(steps[name]).toFixed(0)} ms over ${runs} runs (${steps[name].map((ms) => ms.toFixed(0)).join(', ')})`);
    for (const [process, bytes] of peaks[name]) console.log(`  peak memory during ${name}, ${process}: ${mib(bytes)}`);
  }
} finally {
  await app.close();
}
process.exit(0);
