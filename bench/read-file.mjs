// Book-sized bytes between the host and the page, against a plain download of the same file: the
// reader's OrvelNative.readFile, book_save, book_load and a fetch routed through the host, each beside a
// plain fetch of the file from a loopback server in MiniBrowser (the same engine), with the host's peak
// memory against the file size.
// Prints figures and ratios; asserts nothing.   node bench/read-file.mjs [MiB ...] [--runs N]
import { randomFillSync } from 'node:crypto';
import { createReadStream, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { MINIBROWSER } from './minibrowser-probe.mjs';
import { median, mib, peakMemory, resetPeaks } from './process-memory.mjs';

const BOOK_ID = 'bench_read_file_0';

const argv = process.argv.slice(2);
const runsAt = argv.indexOf('--runs');
const runs = runsAt >= 0 ? Number(argv.splice(runsAt, 2)[1]) : 3;
const sizes = (argv.length > 0 ? argv : ['150']).map(Number);

function bookFile(dir, size) {
  const path = join(dir, `book-${size}.bin`);
  const bytes = Buffer.alloc(size * 1048576);
  randomFillSync(bytes);
  writeFileSync(path, bytes);
  return path;
}

// A loopback server of an empty page and the file.
async function serve(path) {
  const server = createServer((request, response) => {
    if (request.url === '/book.bin') {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': statSync(path).size });
      createReadStream(path).pipe(response);
    } else {
      response.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>empty</title>');
    }
  });
  await new Promise((ready) => server.listen(0, '127.0.0.2', ready));
  return server;
}

// The plain download: the empty page, and the file fetched whole into an ArrayBuffer.
async function plainFetchMs(origin) {
  const browser = await launch({ binary: MINIBROWSER, args: ['--automation'] });
  try {
    await browser.open(`${origin}/`);
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      times.push(await browser.script(async () => {
        const started = performance.now();
        const bytes = new Uint8Array(await (await fetch('/book.bin', { cache: 'no-store' })).arrayBuffer());
        if (bytes.length === 0) throw new Error('nothing fetched');
        return performance.now() - started;
      }));
    }
    return median(times);
  } finally {
    await browser.close();
  }
}

// One step in the reader, `runs` times: its median time and the host's peak memory during it.
async function readerStep(app, script, arg) {
  const times = [];
  let hostPeak = 0;
  for (let run = 0; run < runs; run += 1) {
    resetPeaks(peakMemory(app.pid()).map((p) => p.pid));
    const ms = await app.script(script, arg);
    if (typeof ms === 'string') throw new Error(ms);
    times.push(ms);
    hostPeak = Math.max(hostPeak, peakMemory(app.pid()).find((p) => p.pid === app.pid()).peakBytes);
  }
  return { ms: median(times), hostPeak };
}

const STEPS = {
  readFile: async (file) => {
    const started = performance.now();
    window.__benchBook = await window.OrvelNative.readFile(file);
    return performance.now() - started;
  },
  book_save: async (id) => {
    const started = performance.now();
    await window.OrvelNative.invoke('book_save', { id, bytes: window.__benchBook });
    return performance.now() - started;
  },
  routedFetch: async (url) => {
    const started = performance.now();
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const ms = performance.now() - started;
    return bytes.length === window.__benchBook.length ? ms : `the routed fetch answered ${bytes.length} bytes`;
  },
  book_load: async (id) => {
    const started = performance.now();
    const back = await window.OrvelNative.invoke('book_load', { id });
    const ms = performance.now() - started;
    const book = window.__benchBook;
    if (back.length !== book.length) return `book_load answered ${back.length} bytes of ${book.length}`;
    for (let i = 0; i < book.length; i += 4093) if (back[i] !== book[i]) return `book_load differs at byte ${i}`;
    return ms;
  },
};

const scratch = mkdtempSync(join(tmpdir(), 'orvel-bench-'));
try {
  for (const size of sizes) {
    const path = bookFile(scratch, size);
    const server = await serve(path);
    const origin = `http://127.0.0.2:${server.address().port}`;
    const fetchMs = await plainFetchMs(origin);
    console.log(`${size} MiB: plain fetch in MiniBrowser from a loopback server, median ${fetchMs.toFixed(0)} ms over ${runs} runs`);
    // A fresh program per size, so that each peak belongs to its own payloads.
    const app = await launch();
    try {
      await app.open();
      await app.waitFor(() => window.OrvelNative, 30_000);
      const argumentOf = { readFile: path, routedFetch: `${origin}/book.bin` };
      for (const [name, script] of Object.entries(STEPS)) {
        const { ms, hostPeak } = await readerStep(app, script, argumentOf[name] ?? BOOK_ID);
        console.log(`  ${name}: median ${ms.toFixed(0)} ms = ${(ms / fetchMs).toFixed(2)} × the plain fetch; `
          + `host peak ${mib(hostPeak)} (${(hostPeak / (size * 1048576)).toFixed(2)} × the file)`);
      }
      await app.script((id) => window.OrvelNative.invoke('book_delete', { id }), BOOK_ID);
    } finally {
      await app.close();
      server.close();
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(0);
