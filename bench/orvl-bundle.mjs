// The shareable bundle of a large book in the real page: exportOrvlBundle and loadOrvlBundle (up to
// the hand-over to loadFile) beside JSZip zipping and unzipping the same bytes alone in the same run,
// and the refusal of a bundle that declares a 1 GiB book. Time of each and the peak memory of every
// process during each. Prints figures; asserts nothing.
//   node bench/orvl-bundle.mjs [book MiB] [runs]
import { launch } from '../tests/e2e/lib/harness.js';
import { median, mib, peakMemory, resetPeaks } from './process-memory.mjs';
import { bundleBomb } from '../tests/fixtures/orvl-archives.mjs';

const bookMiB = Number(process.argv[2] ?? 150);
const runs = Number(process.argv[3] ?? 1);

// A bundle whose directory declares a 1 GiB book.
async function declaredBomb() {
  return Buffer.from(await bundleBomb({ inflated: 1, declared: 1024 ** 3 })).toString('base64');
}

const app = await launch();
try {
  await app.open();
  await app.waitFor(() => window.OrvelNative && typeof window.loadOrvlBundle === 'function' && window.JSZip, 60_000);
  await app.script(() => window.whenSettingsReady());
  // A book of text-like bytes with noise, so that DEFLATE has work as with a real PDF; opened as if
  // loaded (the export reads only the record of the open book).
  await app.script((size, bomb) => {
    const bytes = new Uint8Array(size);
    let seed = 12345;
    const words = new TextEncoder().encode('stream BT /F1 12 Tf 72 712 Td (the quick brown fox) Tj ET endstream ');
    for (let i = 0; i < size; i += 1) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      bytes[i] = seed % 7 === 0 ? seed >>> 24 : words[i % words.length];
    }
    Object.assign(window.state, { fileName: 'big.pdf', fileType: 'pdf', bookTitle: 'Big Book', currentAB: bytes.buffer, currentFile: new File([], 'big.pdf') });
    window.__bomb = Uint8Array.from(atob(bomb), (c) => c.charCodeAt(0));
    window.__realLoadFile = window.loadFile;
    window.offerDownload = () => {};
  }, bookMiB * 1048576, await declaredBomb());

  const STEPS = {
    export: (done) => {
      const started = performance.now();
      const zip = window.JSZip.prototype.generateAsync;
      window.JSZip.prototype.generateAsync = function (...args) {
        return zip.apply(this, args).then((archive) => {
          window.__archive = archive;
          return archive;
        });
      };
      window.exportOrvlBundle().then(() => {
        window.JSZip.prototype.generateAsync = zip;
        done(performance.now() - started);
      }, (e) => done(`failed: ${e}`));
    },
    zipAlone: (done) => {
      const started = performance.now();
      const zip = new window.JSZip();
      zip.file('book.pdf', new Uint8Array(window.state.currentAB));
      zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 6 } })
        .then(() => done(performance.now() - started), (e) => done(`failed: ${e}`));
    },
    open: (done) => {
      // Up to the hand-over: the book's own load is the loaders' benchmark.
      window.loadFile = (file) => {
        window.state.fileName = file.name;
      };
      const started = performance.now();
      window.loadOrvlBundle(window.__archive).then(() => done(performance.now() - started), (e) => done(`failed: ${e}`))
        .finally(() => {
          window.loadFile = window.__realLoadFile;
        });
    },
    unzipAlone: (done) => {
      const started = performance.now();
      window.JSZip.loadAsync(window.__archive).then((zip) => zip.file('book.pdf').async('uint8array'))
        .then(() => done(performance.now() - started), (e) => done(`failed: ${e}`));
    },
    bomb: (done) => {
      const started = performance.now();
      window.loadOrvlBundle(window.__bomb).then(() => done('failed: the bomb was not refused'), () => done(performance.now() - started));
    },
  };

  const times = Object.fromEntries(Object.keys(STEPS).map((name) => [name, []]));
  const peaks = Object.fromEntries(Object.keys(STEPS).map((name) => [name, 0]));
  for (let run = 0; run < runs; run += 1) {
    for (const [name, step] of Object.entries(STEPS)) {
      resetPeaks(peakMemory(app.pid()).map((p) => p.pid));
      times[name].push(await app.asyncScript(step));
      const web = peakMemory(app.pid()).filter((p) => /WebKitWeb/.test(p.name));
      peaks[name] = Math.max(peaks[name], ...web.map((p) => p.peakBytes));
    }
  }
  for (const name of Object.keys(STEPS)) {
    const failed = times[name].find((ms) => typeof ms === 'string');
    console.log(failed ? `${name}: ${failed}` : `${name} (${bookMiB} MiB book): median ${median(times[name]).toFixed(0)} ms over ${runs} runs, web process peak ${mib(peaks[name])}`);
  }
  console.log(`export / JSZip zip alone: ${(median(times.export) / median(times.zipAlone)).toFixed(2)}× (target at most 1.2×)`);
  console.log(`open / JSZip unzip alone: ${(median(times.open) / median(times.unzipAlone)).toFixed(2)}× (target at most 1.2×)`);
  console.log(`peak of export and open against the book: ${(Math.max(peaks.export, peaks.open) / (bookMiB * 1048576)).toFixed(2)}× (target at most 3×)`);
} finally {
  await app.close();
}
process.exit(0);
