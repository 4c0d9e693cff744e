// pdf.js in MiniBrowser, the same WebKitGTK engine the reader runs in: a loopback server gives it
// pdf.js's files, the probe page and the book, and the probe does the reader's work (see
// bench/pdfjs-probe.js). Answers its figures and the peak memory of MiniBrowser's processes.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from '../tests/e2e/lib/harness.js';
import { peakMemory } from './process-memory.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const PDFJS = join(ROOT, 'node_modules/pdfjs-dist');
export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const TYPES = { '.mjs': 'text/javascript', '.js': 'text/javascript', '.wasm': 'application/wasm', '.pdf': 'application/pdf', '.html': 'text/html' };
const PAGE = '<!doctype html><meta charset="utf-8"><body></body><script type="module" src="/probe.js"></script>';

function serveFile(response, path) {
  if (!existsSync(path) || !statSync(path).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': TYPES[extname(path)] ?? 'application/octet-stream' });
  createReadStream(path).pipe(response);
}

// Serves the probe and pdf.js's own files, and the current book at /book.pdf.
async function startServer() {
  const server = { book: null };
  const http = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://bench').pathname);
    if (path === '/') response.writeHead(200, { 'Content-Type': 'text/html' }).end(PAGE);
    else if (path === '/probe.js') serveFile(response, join(ROOT, 'bench/pdfjs-probe.js'));
    else if (path === '/page-timing.js') serveFile(response, join(ROOT, 'bench/page-timing.js'));
    else if (path === '/book.pdf') serveFile(response, server.book);
    else if (path.startsWith('/pdfjs/')) {
      const file = resolve(PDFJS, `.${path.slice('/pdfjs'.length)}`);
      if (file.startsWith(PDFJS + sep)) serveFile(response, file);
      else response.writeHead(404).end();
    } else response.writeHead(404).end();
  });
  await new Promise((ready) => http.listen(0, '127.0.0.2', ready));
  server.origin = `http://127.0.0.2:${http.address().port}`;
  server.close = () => new Promise((closed) => http.close(closed));
  return server;
}

export function minibrowserInstalled() {
  return existsSync(MINIBROWSER);
}

export function pdfjsInstalled() {
  return minibrowserInstalled() && existsSync(join(PDFJS, 'build/pdf.mjs'));
}

// One fresh MiniBrowser per book, so that the peak memory belongs to that book.
export async function pdfjsOpen(bookPath, { zoom, turnFrom, turns, settleMs = 0 }) {
  const server = await startServer();
  server.book = bookPath;
  const browser = await launch({ binary: MINIBROWSER });
  try {
    await browser.open(`${server.origin}/`);
    await browser.session.command('POST', '/timeouts', { script: 600_000 });
    await browser.waitFor(() => document.documentElement.dataset.ready === 'yes', 30_000);
    await new Promise((settled) => setTimeout(settled, settleMs));
    const figures = await browser.asyncScript((url, scale, from, count, done) => {
      window.openBook(url, scale, from, count).then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
    }, `${server.origin}/book.pdf`, zoom, turnFrom, turns);
    if (figures.error) throw new Error(`pdf.js failed: ${figures.error}`);
    return { ...figures, memory: peakMemory(browser.pid()) };
  } finally {
    await browser.close();
    await server.close();
  }
}
