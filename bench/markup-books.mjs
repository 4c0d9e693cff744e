// Markdown and HTML books in the real program, an ordinary novel's shape (about 170 KB of Markdown)
// and 2,000 one-line paragraphs beside the hostile shapes (tens of thousands of links, list items,
// quoted lines, headings or code fences; hundreds of thousands of sibling elements; one element of
// 50,000 attributes): from `loadFile` to page 1 on screen and to the load's end, and the longest gap
// of a 10 ms timer chain over the load, beside the same chain in the idle page (the floor) and the
// bound of 50 ms. Before: the same book converted, cleaned and inserted in one task, as the reader
// did (marked's own parse or the page's HTML parser, the sanitiser, one insertion), run in the same
// page, for the novel and the hostile shapes at `before count` (the one-task path grows with the
// square of some of them), the HTML siblings at 15 times that (not the element of many attributes,
// whose attributes the sanitiser now leaves out before parsing).
// Prints figures; asserts nothing.
//   node bench/markup-books.mjs [hostile count] [before count]

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { HOSTILE_HTML, HOSTILE_MARKDOWN, novelMarkdown } from '../tests/fixtures/markup-books.mjs';
import { readyForTiming } from './page-timing-script.mjs';

const hostileCount = Number(process.argv[2] ?? 50_000);
const beforeCount = Number(process.argv[3] ?? 2_000);
const BEAT_MS = 10;
const BOUND_MS = 50;
const SIBLINGS = 300_000;

const paragraphs = (count) => Array.from({ length: count }, (_, n) => `Paragraph ${n} says a few words.`).join('\n\n');

const BOOKS = [
  ['novel.md', novelMarkdown(), novelMarkdown()],
  ['paragraphs-2000.md', paragraphs(2_000), paragraphs(2_000)],
  ...Object.entries(HOSTILE_MARKDOWN).map(([shape, make]) => [`${shape.replace(' ', '-')}.md`, make(hostileCount), make(beforeCount)]),
  ...Object.entries(HOSTILE_HTML).map(([shape, make]) => (shape === 'attributes'
    ? ['attributes-50000.html', make(50_000), null]
    : [`${shape.replace(/[<>/]/g, '')}.html`, make(SIBLINGS), make(15 * beforeCount)])),
];

// The reader's load: page 1 on screen (the first part shown, the overlay gone), the load's end (the
// page whole), the chain's longest gap over it and the idle page's over as long.
function measureLoad(app, path) {
  return app.asyncScript((filePath, beatMs, done) => {
    const { nextPaint, longestPause, until } = window.pageTiming;
    const overlay = () => document.getElementById('loading').classList.contains('active');
    (async () => {
      const file = await window.OrvelFiles.fromPath(filePath);
      let pageOneMs = 0;
      const started = performance.now();
      const { longestPauseMs } = await longestPause(async () => {
        window.loadFile(file);
        await until(() => state.fileName === file.name && !overlay() && document.querySelector('#txt-viewer > div > *'));
        await nextPaint();
        pageOneMs = performance.now() - started;
        await until(() => state.totalPages === 1 && !overlay());
        await nextPaint();
      }, beatMs);
      const loadMs = performance.now() - started;
      window.dismissSavePrompt?.();
      const idle = await longestPause(() => new Promise((resolve) => setTimeout(resolve, Math.min(loadMs, 3000))), beatMs);
      return { pageOneMs, loadMs, longestPauseMs, idlePauseMs: idle.longestPauseMs };
    })().then(done, (failure) => done({ error: String(failure?.message ?? failure) }));
  }, path, BEAT_MS);
}

// As the reader did before: marked's parse or the page's HTML parser, the sanitiser and one
// insertion, in one task.
function measureOneTask(app, text, html) {
  return app.asyncScript(async (book, isHtml, done) => {
    const { marked } = await window.loadDocumentLibraries();
    const { nextPaint } = window.pageTiming;
    const viewer = document.getElementById('txt-viewer');
    const started = performance.now();
    const frame = document.createElement('div');
    const markup = isHtml ? new DOMParser().parseFromString(book, 'text/html').body.innerHTML : marked.parse(book);
    frame.append(window.sanitizeBookHtml(markup));
    viewer.replaceChildren(frame);
    void frame.offsetHeight;
    const taskMs = performance.now() - started;
    await nextPaint();
    viewer.replaceChildren();
    done({ pageOneMs: performance.now() - started, taskMs });
  }, text, html);
}

const folder = mkdtempSync(join(tmpdir(), 'orvel-bench-markup-'));
const app = await launch();
try {
  await readyForTiming(app);
  let worst = 0;
  console.log(`Markdown and HTML books (hostile shapes ${hostileCount.toLocaleString('en')} of each, HTML ${SIBLINGS.toLocaleString('en')} siblings):`);
  console.log(`page 1 on screen, the load's end, the longest gap of a ${BEAT_MS} ms timer chain (bound ${BOUND_MS} ms) beside the idle page's;`);
  console.log('before: the same book in one task as the reader did (page 1 = that task, its length = the gap)');
  for (const [name, text, beforeText] of BOOKS) {
    const path = join(folder, name);
    writeFileSync(path, text);
    const after = await measureLoad(app, path);
    if (after.error) throw new Error(`${name}: ${after.error}`);
    worst = Math.max(worst, after.longestPauseMs);
    let line = `  ${name.padEnd(22)} ${(text.length / 1024).toFixed(0).padStart(6)} KB: page 1 ${after.pageOneMs.toFixed(0)} ms, end ${after.loadMs.toFixed(0)} ms, longest gap ${after.longestPauseMs.toFixed(0)} ms (idle ${after.idlePauseMs.toFixed(0)} ms)`;
    if (beforeText !== null) {
      const html = name.endsWith('.html');
      const before = await measureOneTask(app, beforeText, html);
      const at = beforeText === text ? '' : ` at ${(html ? 15 * beforeCount : beforeCount).toLocaleString('en')}`;
      line += `; before${at}: ${before.taskMs.toFixed(0)} ms in one task`;
    }
    console.log(line);
  }
  console.log(`over all: longest gap ${worst.toFixed(0)} ms (bound ${BOUND_MS} ms)`);
} finally {
  await app.close();
  rmSync(folder, { recursive: true, force: true });
}
process.exit(0);
