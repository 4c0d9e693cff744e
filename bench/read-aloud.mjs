// Read-aloud in the real program: from Play to the first word boundary reaching the page (the first
// word marked on a text page), beside espeak-ng's own command-line tool writing the same first
// sentence to a WAV, run side by side. The program's sound goes to ALSA's file plugin. Prints
// figures; asserts nothing.
//   node bench/read-aloud.mjs [runs]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { openReader, openTextBook } from '../tests/e2e/lib/page-helpers.js';
import { median } from './process-memory.mjs';

const runs = Number(process.argv[2] ?? 7);
const FIRST = 'The wagon crossed the old stone bridge at dawn while the town still slept.';
const TEXT = `${FIRST} ${'Then it rolled on across the fields toward the hills. '.repeat(12)}`;

const folder = mkdtempSync(join(tmpdir(), 'orvel-bench-tts-'));
const home = join(folder, 'home');
for (const dir of ['.local/share', '.local/state', '.config', '.cache', 'e2e']) mkdirSync(join(home, dir), { recursive: true });
mkdirSync(join(home, 'runtime'), { mode: 0o700 });
writeFileSync(join(home, '.asoundrc'), `pcm.!default {\n  type file\n  slave.pcm "null"\n  file "${join(folder, 'program.wav')}"\n  format "wav"\n}\n`);
const book = join(folder, 'bench.txt');
writeFileSync(book, `${TEXT}\n`);

function cliToWav() {
  const started = performance.now();
  execFileSync('espeak-ng', ['-v', 'en', '-w', join(folder, 'cli.wav'), FIRST]);
  return performance.now() - started;
}

async function playToFirstBoundary(app) {
  return app.asyncScript((done) => {
    const viewer = document.getElementById('txt-viewer');
    let started = 0;
    const watcher = new MutationObserver(() => {
      if (!document.getElementById('_tts_hl')) return;
      watcher.disconnect();
      const elapsed = performance.now() - started;
      window.ttsStop();
      done(elapsed);
    });
    watcher.observe(viewer, { childList: true, subtree: true });
    started = performance.now();
    window.ttsPlay();
  });
}

const app = await launch({ home });
try {
  await openReader(app, { needs: ['loadTXT'] });
  await openTextBook(app, book);
  await app.script(() => window.toggleTTSBar());
  await app.waitFor(() => document.querySelectorAll('#tts-voice option').length > 1, 30_000);
  const program = [];
  const cli = [];
  cliToWav();
  for (let i = 0; i < runs; i += 1) {
    program.push(await playToFirstBoundary(app));
    cli.push(cliToWav());
  }
  const p = median(program);
  const c = median(cli);
  console.log(`runs: ${runs}`);
  console.log(`Play to first boundary (program):      median ${p.toFixed(1)} ms  [${program.map((ms) => ms.toFixed(0)).join(', ')}]`);
  console.log(`espeak-ng CLI, first sentence to WAV:  median ${c.toFixed(1)} ms  [${cli.map((ms) => ms.toFixed(0)).join(', ')}]`);
  console.log(`ratio program / CLI: ${(p / c).toFixed(2)} (target at most 1.5)`);
} finally {
  await app.close();
  rmSync(folder, { recursive: true, force: true });
}
