// fs.read_file of large files through the real program: time and peak memory against the file size.
// Prints figures; asserts nothing.   node bench/read-file.mjs [MiB ...]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { mib, peakMemory } from './process-memory.mjs';

const sizes = (process.argv.length > 2 ? process.argv.slice(2) : ['50', '150']).map(Number);
const scratch = mkdtempSync(join(tmpdir(), 'orvel-bench-'));
try {
  for (const size of sizes) {
    const path = join(scratch, `book-${size}.bin`);
    execFileSync('truncate', ['-s', String(size * 1048576), path]);
    writeFileSync(path, Buffer.from([1]), { flag: 'r+' });
    // A fresh program per size, so that each peak belongs to one read.
    const app = await launch({ args: ['--automation'] });
    await app.open();
    const ms = await app.script(async (file) => {
      const started = performance.now();
      const bytes = await window.__SHELL_IPC__.invoke('fs.read_file', { path: file });
      if (bytes.length === 0) throw new Error('nothing read');
      return performance.now() - started;
    }, path);
    const host = peakMemory(app.pid()).find((p) => p.pid === app.pid());
    console.log(`read_file ${size} MiB: ${ms.toFixed(0)} ms, host peak ${mib(host.peakBytes)} (${(host.peakBytes / (size * 1048576)).toFixed(2)} × the file)`);
    await app.close();
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(0);
