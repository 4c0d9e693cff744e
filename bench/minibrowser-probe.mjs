// A probe page in MiniBrowser, the same WebKitGTK engine the reader runs in: a loopback server gives
// it the probe script, the page-timing helpers, a library's files under their prefix and the current
// book at /book.pdf. Shared by the benches that set another program's figures beside the reader's.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from '../tests/e2e/lib/harness.js';
import { peakMemory } from './process-memory.mjs';

export const BENCH = dirname(fileURLToPath(import.meta.url));
export const ROOT = resolve(BENCH, '..');
export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const TYPES = { '.mjs': 'text/javascript', '.js': 'text/javascript', '.wasm': 'application/wasm', '.pdf': 'application/pdf', '.html': 'text/html' };
const PAGE = '<!doctype html><meta charset="utf-8"><body></body><script type="module" src="/probe.js"></script>';

export function minibrowserInstalled() {
  return existsSync(MINIBROWSER);
}

function serveFile(response, path) {
  if (!path || !existsSync(path) || !statSync(path).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream' });
  createReadStream(path).pipe(response);
}

// `library` is { prefix: '/name/', folder }: files under the folder, none outside it.
export async function startProbeServer(probe, library, book) {
  const http = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://bench').pathname);
    if (path === '/') response.writeHead(200, { 'Content-Type': 'text/html' }).end(PAGE);
    else if (path === '/probe.js') serveFile(response, join(BENCH, probe));
    else if (path === '/page-timing.js') serveFile(response, join(BENCH, 'page-timing.js'));
    else if (path === '/book.pdf') serveFile(response, book);
    else if (path.startsWith(library.prefix)) {
      const file = resolve(library.folder, `.${path.slice(library.prefix.length - 1)}`);
      serveFile(response, file.startsWith(library.folder + sep) ? file : null);
    } else response.writeHead(404).end();
  });
  await new Promise((ready) => http.listen(0, '127.0.0.2', ready));
  return { origin: `http://127.0.0.2:${http.address().port}`, close: () => new Promise((closed) => http.close(closed)) };
}

// Opens the probe in a fresh MiniBrowser (so that the peak memory belongs to this book), waits for
// it to say it is ready and a moment more, calls `window.openBook(bookAddress, ...args)` and
// answers its figures with the peak memory of MiniBrowser's processes; `drive(browser)`, when given,
// then acts on the page and answers more figures.
export async function probeBook(bookPath, { probe, library, args = [], settleMs = 0, drive = null }) {
  const server = await startProbeServer(probe, library, bookPath);
  const browser = await launch({ binary: MINIBROWSER });
  try {
    await browser.open(`${server.origin}/`);
    await browser.session.command('POST', '/timeouts', { script: 600_000 });
    await browser.waitFor(() => document.documentElement.dataset.ready === 'yes', 30_000);
    await new Promise((settled) => setTimeout(settled, settleMs));
    const figures = await browser.asyncScript((url, callArgs, done) => {
      window.openBook(url, ...callArgs).then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
    }, `${server.origin}/book.pdf`, args);
    if (figures.error) throw new Error(`${probe} failed: ${figures.error}`);
    const driven = drive ? await drive(browser) : {};
    return { ...figures, ...driven, memory: peakMemory(browser.pid()) };
  } finally {
    await browser.close();
    await server.close();
  }
}
