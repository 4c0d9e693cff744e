// A backup of very many marks on one book, in the real program, for a text book, an EPUB and a PDF:
// the idle page (the floor: what the machine's load alone makes of the chain), the book opened again
// with no marks (the peer), the backup of 20,000 bookmarks and 20,000
// highlights of it (by default; phrases of the book's own text, so that they are painted) restored,
// and the book opened again with its bookmark and notes lists shown. For each: the time, and the
// longest gap of a 10 ms timer chain (less its 10 ms) from the start until 1.5 s after the book is on
// screen with its lists, against the bound of 50 ms. Prints figures; asserts nothing.
//   node bench/long-lists.mjs [marks]
import { join } from 'node:path';
import { rmSync, writeFileSync } from 'node:fs';
import { launch } from '../tests/e2e/lib/harness.js';
import { openPath, startTimerChain, stopTimerChain, waitForScript } from '../tests/e2e/lib/page-helpers.js';
import { makeFixtures } from '../tests/fixtures/index.mjs';
import { STORY_PARAGRAPHS } from '../tests/fixtures/story.mjs';

const marks = Number(process.argv[2] ?? 20_000);
const SETTLE_MS = 1_500;
const OPEN_MS = 120_000;
const BOUND_MS = 50;

// The book on screen, its loading done, its lists drawn when it has marks.
function opened(app, name, withMarks) {
  return waitForScript(app, (fileName, listed) => state.fileName === fileName && state.totalPages > 0
    && !document.getElementById('loading').classList.contains('active')
    && (state.fileType !== 'epub' || document.querySelector('#epub-container iframe'))
    && (!listed || (document.querySelector('#bm-list .bm-item') && document.querySelector('#notes-list > *'))), [name, withMarks], OPEN_MS);
}

async function timed(app, action) {
  await startTimerChain(app);
  const started = Date.now();
  await action();
  const ms = Date.now() - started;
  await new Promise((resolve) => { setTimeout(resolve, SETTLE_MS); });
  return { ms, gap: await stopTimerChain(app) };
}

// Phrases of three to six words of the book's text, spread over it, each on a page of the book.
function backupOf(key, text, pages) {
  const words = [...text.matchAll(/\S+/g)];
  const highlights = Array.from({ length: marks }, (_, i) => {
    const first = Math.floor((i * (words.length - 6)) / marks);
    const last = words[first + 2 + (i % 4)];
    return {
      id: `bench-h${i}`, bookKey: key, text: text.slice(words[first].index, last.index + last[0].length), note: i % 3 ? undefined : `note ${i}`,
      color: 'yellow', page: 1 + Math.floor((i * pages) / marks),
    };
  });
  const bookmarks = Array.from({ length: marks }, (_, i) => ({ id: `bench-b${i}`, bookKey: key, label: `Mark ${i}`, page: 1 + (i % pages) }));
  return { _orvel: true, version: 3, highlights, bookmarks };
}

async function measure(path, otherPath) {
  const name = path.split('/').pop();
  const app = await launch();
  try {
    await app.open();
    await app.waitFor(() => window.OrvelNative && typeof window.applyOrvelData === 'function' && typeof window.loadFile === 'function', 60_000);
    await app.script(() => window.whenSettingsReady().then(() => {
      document.getElementById('panel').classList.add('panel-mobile-open');
      window.switchPTab('notes', document.querySelector('.ptab[data-tab="notes"]'));
    }));
    await openPath(app, path);
    await opened(app, name, false);
    await waitForScript(app, () => state.fullText.length > 0, [], OPEN_MS);
    const book = await app.script(() => ({ key: window.getCurrentBookKey(), text: state.fullText, pages: state.totalPages }));
    const reopen = async (withMarks) => {
      await openPath(app, otherPath);
      await opened(app, otherPath.split('/').pop(), false);
      return timed(app, async () => {
        await openPath(app, path);
        await opened(app, name, withMarks);
      });
    };
    const idle = await timed(app, () => new Promise((resolve) => { setTimeout(resolve, SETTLE_MS); }));
    const bare = await reopen(false);
    const backup = JSON.stringify(backupOf(book.key, book.text, book.pages));

    await app.script((text) => { window.__benchBackup = text; }, backup);
    let counts;
    const restore = await timed(app, async () => {
      counts = await app.asyncScript((done) => {
        window.applyOrvelData(JSON.parse(window.__benchBackup)).then((answer) => done(answer), (e) => done(String(e)));
      });
    });
    restore.stored = `${counts.highlights} highlights and ${counts.bookmarks} bookmarks stored, ${counts.notStored} not (${[...new Set(counts.reasons)].join('; ') || 'none'})`;

    const marked = await reopen(true);
    return { name, idle, bare, restore, marked };
  } finally {
    await app.close();
  }
}

const folder = join(process.env.TMPDIR ?? '/tmp', `orvel-bench-long-lists-${process.pid}`);
const paths = await makeFixtures(folder);
// A long plain book of real sentences (the story forty times), so that a phrase stands about once a page.
const textBook = join(folder, 'Many Marks.txt');
writeFileSync(textBook, Array.from({ length: 40 }, (_, n) => `Part ${n + 1}\n\n${STORY_PARAGRAPHS.join('\n\n')}`).join('\n\n'));
const books = [[textBook, paths['epub2.epub']], [paths['epub3.epub'], paths['epub2.epub']], [paths['pages-95.pdf'], paths['pages-5.pdf']]];

const row = ({ ms, gap }) => `${String(ms).padStart(6)} ms, longest gap ${String(gap).padStart(4)} ms${gap > BOUND_MS ? ' (past the bound)' : ''}`;
for (const [path, other] of books) {
  const { name, idle, bare, restore, marked } = await measure(path, other);
  console.log(`${name}:`);
  console.log(`  the idle page (floor):                    ${row(idle)}`);
  console.log(`  opened again without marks (peer):        ${row(bare)}`);
  console.log(`  ${marks} bookmarks + ${marks} highlights restored: ${row(restore)}`);
  console.log(`  opened with them, lists shown:            ${row(marked)}`);
  console.log(`  (${restore.stored})`);
}
console.log(`bound: no gap past ${BOUND_MS} ms; each gap is measured until ${SETTLE_MS} ms after the step ends`);
rmSync(folder, { recursive: true, force: true });
process.exit(0);
