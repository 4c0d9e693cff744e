// The smaller formats in the real program, in one run: loadFile to page 1 shown of a text of about
// 5 MB as a PalmDOC-compressed MOBI beside the same text as a TXT (target: MOBI at most 1.25 × TXT),
// the same text as a HUFF/CDIC MOBI (target: at most 2 × TXT) and, for the record, as PalmDOC
// markup (a paragraph element a paragraph, as converters write books), and a comic page turn (archive read, decode, shown) in a 300-image CBZ of about 150 MB beside the
// same turn in a 3-image CBZ (target: at most 150 ms). Prints figures; asserts nothing.
//   node bench/other-formats.mjs [text MB] [comic images] [runs]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { makeMobi } from '../tests/fixtures/mobi.mjs';
import { makeNoiseComic } from '../tests/fixtures/other-formats.mjs';
import { proseWords } from '../tests/fixtures/text-books.mjs';
import { median } from './process-memory.mjs';

const textMb = Number(process.argv[2] ?? 5);
const images = Number(process.argv[3] ?? 300);
const runs = Number(process.argv[4] ?? 5);
const READY_MS = 120_000;

function bookText(bytes) {
  const parts = [];
  for (let n = 1, size = 0; size < bytes; n += 1) {
    const part = `CHAPTER NUMBER ${'I'.repeat(1 + (n % 5))}\n\n${proseWords(5000, n)}\n`;
    parts.push(part);
    size += part.length;
  }
  return parts.join('\n');
}

// loadFile to page 1 shown (a text page, or a comic's image; the loading overlay gone), in ms.
function openAndTime(app, path, shown) {
  return app.asyncScript(async (filePath, ready, timeoutMs, done) => {
    const file = await window.OrvelFiles.fromPath(filePath);
    const name = file.name;
    const viewer = document.getElementById('txt-viewer');
    const isShown = (fileName) => state.fileName === fileName && !document.getElementById('loading').classList.contains('active')
      && (ready === 'comic' ? viewer.querySelector('img')?.complete : viewer.querySelector('.txt-pg-nav'));
    const started = performance.now();
    window.loadFile(file);
    while (!isShown(name)) {
      if (performance.now() - started > timeoutMs) return done(null);
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
    const spent = performance.now() - started;
    window.dismissSavePrompt?.();
    done(spent);
  }, path, shown, READY_MS);
}


// The median of `count` turns to a far page and back, each to its image shown.
function timeComicTurns(app, count) {
  return app.asyncScript(async (n, done) => {
    const times = [];
    for (let i = 0; i < n; i += 1) {
      const target = i % 2 ? 1 : state.totalPages;
      const started = performance.now();
      window.goToPage(target);
      while (!(state.currentPage === target && document.querySelector('#txt-viewer img')?.complete
        && !document.getElementById('loading').classList.contains('active'))) {
        await new Promise((resolve) => setTimeout(resolve, 1));
      }
      times.push(performance.now() - started);
    }
    times.sort((a, b) => a - b);
    done(times[Math.floor(times.length / 2)]);
  }, count);
}

const fmt = (ms) => (ms === null || ms === undefined ? '—' : `${ms.toFixed(1)} ms`);

const app = await launch();
try {
  await app.open();
  await app.waitFor(() => window.whenSettingsReady().then(() => typeof window.loadMOBI === 'function'), READY_MS);
  const text = bookText(textMb * 1024 * 1024);
  const paths = {
    txt: join(app.home, 'large.txt'), mobi: join(app.home, 'large.mobi'), huff: join(app.home, 'huff.mobi'), markup: join(app.home, 'markup.mobi'),
    big: join(app.home, 'big.cbz'), small: join(app.home, 'small.cbz'),
  };
  writeFileSync(paths.txt, text);
  writeFileSync(paths.mobi, makeMobi(text, { extraFlags: 0x3 }));
  writeFileSync(paths.huff, makeMobi(text, { compression: 17480, extraFlags: 0x3 }));
  const escaped = text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  writeFileSync(paths.markup, makeMobi(`<html><body>${escaped.split('\n\n').map((paragraph) => `<p>${paragraph}</p>`).join('')}</body></html>`, { extraFlags: 0x3 }));
  writeFileSync(paths.big, await makeNoiseComic(images));
  writeFileSync(paths.small, await makeNoiseComic(3));

  const times = { txt: [], mobi: [], huff: [], markup: [] };
  for (let run = 0; run < runs; run += 1) {
    for (const kind of Object.keys(times)) times[kind].push(await openAndTime(app, paths[kind], 'text'));
  }
  const bigOpen = await openAndTime(app, paths.big, 'comic');
  const bigTurn = await timeComicTurns(app, 20);
  const smallOpen = await openAndTime(app, paths.small, 'comic');
  const smallTurn = await timeComicTurns(app, 20);

  const txt = median(times.txt);
  const figures = ['mobi', 'huff', 'markup'].map((kind) => `${kind === 'huff' ? 'HUFF/CDIC MOBI' : kind === 'markup' ? 'markup MOBI' : 'MOBI'} ${fmt(median(times[kind]))} (${(median(times[kind]) / txt).toFixed(2)} ×)`);
  console.log(`text of ${textMb} MB to page 1 (median of ${runs}): TXT ${fmt(txt)}, ${figures.join(', ')}`);
  console.log(`CBZ of ${images} images: page 1 in ${fmt(bigOpen)}, a turn ${fmt(bigTurn)}; 3 images: page 1 in ${fmt(smallOpen)}, a turn ${fmt(smallTurn)}`);
} finally {
  await app.close();
}
