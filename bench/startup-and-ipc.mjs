// Start to page ready (MuPDF initialised), beside MiniBrowser (the same engine) started to an empty
// page in the same run, an invoke round trip, and a large byte payload there and back through the
// real program. Prints figures; asserts nothing.
//   node bench/startup-and-ipc.mjs [runs] [payload MiB]
import { launch } from '../tests/e2e/lib/harness.js';
import { MINIBROWSER, minibrowserInstalled } from './minibrowser-probe.mjs';
import { median, mib, peakMemory } from './process-memory.mjs';

const runs = Number(process.argv[2] ?? 5);
const payloadMiB = Number(process.argv[3] ?? 100);

// Settles as soon as the page says MuPDF is ready (watched in the page: polling from here would add
// up to its interval to every start).
async function engineReady(app) {
  await app.session.command('POST', '/timeouts', { script: 60_000 });
  await app.asyncScript((done) => {
    const root = document.documentElement;
    if (root.dataset.mupdf === 'ready') {
      done(true);
      return;
    }
    new MutationObserver((_, observer) => {
      if (root.dataset.mupdf !== 'ready') return;
      observer.disconnect();
      done(true);
    }).observe(root, { attributes: true, attributeFilter: ['data-mupdf'] });
  });
}

async function timeToReady() {
  const started = performance.now();
  const app = await launch({ args: ['--automation'] });
  const launched = performance.now();
  await app.open();
  await engineReady(app);
  const ready = performance.now();
  return { app, launchMs: launched - started, pageMs: ready - launched };
}

async function minibrowserToEmptyPage() {
  const started = performance.now();
  const browser = await launch({ binary: MINIBROWSER });
  await browser.open('about:blank');
  const shown = performance.now() - started;
  await browser.close();
  return shown;
}

const startups = [];
const emptyPages = [];
for (let i = 0; i < runs; i += 1) {
  if (minibrowserInstalled()) emptyPages.push(await minibrowserToEmptyPage());
  const { app, launchMs, pageMs } = await timeToReady();
  startups.push({ launchMs, pageMs });
  if (i < runs - 1) await app.close();
  else {
    const roundTrip = await app.script(async (calls) => {
      const started = performance.now();
      for (let i = 0; i < calls; i += 1) await window.__SHELL_IPC__.invoke('take_pending_open_file');
      return (performance.now() - started) / calls;
    }, 1000);
    console.log(`invoke round trip (small JSON): ${roundTrip.toFixed(3)} ms`);

    const transfer = await app.script(async (size) => {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
      const t0 = performance.now();
      await window.__SHELL_IPC__.invoke('book_save', { id: 'bench_payload', bytes });
      const t1 = performance.now();
      const back = await window.__SHELL_IPC__.invoke('book_load', { id: 'bench_payload' });
      const t2 = performance.now();
      await window.__SHELL_IPC__.invoke('book_delete', { id: 'bench_payload' });
      return { saveMs: t1 - t0, loadMs: t2 - t1, sameLength: back.length === size };
    }, payloadMiB * 1048576).catch((error) => ({ error: String(error.message ?? error) }));
    if (transfer.error) console.log(`binary payload: not measured (${transfer.error})`);
    else console.log(`binary payload ${payloadMiB} MiB: to the host ${transfer.saveMs.toFixed(0)} ms, back ${transfer.loadMs.toFixed(0)} ms, intact ${transfer.sameLength}`);
    for (const { name, pid, peakBytes } of peakMemory(app.pid())) console.log(`peak memory ${name} (${pid}): ${mib(peakBytes)}`);
    await app.close();
  }
}
console.log(`program start (driver session): median ${median(startups.map((s) => s.launchMs)).toFixed(0)} ms over ${runs} runs`);
console.log(`page load to MuPDF ready: median ${median(startups.map((s) => s.pageMs)).toFixed(0)} ms over ${runs} runs`);
if (emptyPages.length) {
  const ready = median(startups.map((s) => s.launchMs + s.pageMs));
  const empty = median(emptyPages);
  console.log(`start to MuPDF ready ${ready.toFixed(0)} ms, MiniBrowser start to an empty page ${empty.toFixed(0)} ms: ${(ready / empty).toFixed(2)}×`);
}
process.exit(0);
