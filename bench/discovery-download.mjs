// A catalogue download of a large EPUB: from a fake on 127.0.0.2 through the routed fetch, the size
// and format checks and the hand-over to loadFile, beside curl fetching the same address in the same
// run, with the web process's peak memory against the file size.
// Prints figures and ratios; asserts nothing.   node bench/discovery-download.mjs [MiB] [--runs N]
import { execFile } from 'node:child_process';
import { createReadStream, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { launch } from '../tests/e2e/lib/harness.js';
import { makeLargeEpub } from '../tests/fixtures/epub.mjs';
import { median, mib, peakMemory, resetPeaks } from './process-memory.mjs';

const argv = process.argv.slice(2);
const runsAt = argv.indexOf('--runs');
const runs = runsAt >= 0 ? Number(argv.splice(runsAt, 2)[1]) : 3;
const size = Number(argv[0] ?? 150);

// A real EPUB of about the size asked for, made by the fixtures' own builder: the loader opens it.
async function bookFile(dir) {
  const path = join(dir, 'book.epub');
  writeFileSync(path, await makeLargeEpub(size * 1048576));
  return path;
}

const scratch = mkdtempSync(join(tmpdir(), 'orvel-bench-'));
const path = await bookFile(scratch);
const fileBytes = statSync(path).size;
const server = createServer((request, response) => {
  response.writeHead(200, { 'Content-Type': 'application/epub+zip', 'Content-Length': fileBytes });
  createReadStream(path).pipe(response);
});
await new Promise((ready) => server.listen(0, '127.0.0.2', ready));
const url = `http://127.0.0.2:${server.address().port}/book.epub`;
const app = await launch();
try {
  await app.open();
  await app.waitFor(() => typeof window.gutenbergOpenBook === 'function', 30_000);
  const curlTimes = [];
  const appTimes = [];
  let webPeak = 0;
  for (let run = 0; run < runs; run += 1) {
    const started = performance.now();
    // Not execFileSync: the fake serving curl runs in this process and must keep answering.
    await promisify(execFile)('curl', ['-s', '-o', '/dev/null', url]);
    curlTimes.push(performance.now() - started);
    resetPeaks(peakMemory(app.pid()).map((p) => p.pid));
    appTimes.push(await app.script(async (address) => {
      const begun = performance.now();
      await window.gutenbergOpenBook({ id: 1, title: 'Bench' }, 'epub', address, null);
      return window.state.fileName === 'Bench_gutenberg.epub' ? performance.now() - begun : 'not handed to loadFile';
    }, url));
    if (typeof appTimes.at(-1) === 'string') throw new Error(appTimes.at(-1));
    const web = peakMemory(app.pid()).filter((p) => /WebKitWebProces/.test(p.name));
    webPeak = Math.max(webPeak, ...web.map((p) => p.peakBytes));
  }
  const curlMs = median(curlTimes);
  const appMs = median(appTimes);
  console.log(`${mib(fileBytes)} EPUB: curl median ${curlMs.toFixed(0)} ms; routed download to loadFile median ${appMs.toFixed(0)} ms`
    + ` = ${(appMs / curlMs).toFixed(2)} × curl; web process peak ${mib(webPeak)} (${(webPeak / fileBytes).toFixed(2)} × the file)`);
} finally {
  await app.close();
  server.close();
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(0);
