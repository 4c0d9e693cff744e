// Cleaning EPUB chapters in the real program: a book of 150 chapters sized as Moby-Dick's are
// (from a few hundred words to some 8,000; about 216,000 words in all), and for its largest
// chapters the time to clean each chapter's document beside the time epub.js takes, in the same
// run, to prepare it (read it from the archive, parse it, run its hooks, serialise it and give its
// resources their addresses), beside the serialising alone, and beside the time the reader takes to
// show the chapter. Prints figures; asserts nothing.
//   node bench/book-sanitizer.mjs [chapters measured] [runs]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { openPath, waitForScript } from '../tests/e2e/lib/page-helpers.js';
import { XHTML, escapeXml, xhtmlDocument, zipBook } from '../tests/fixtures/epub.mjs';
import { STORY_PARAGRAPHS } from '../tests/fixtures/story.mjs';
import { median } from './process-memory.mjs';

const measured = Number(process.argv[2] ?? 5);
const runs = Number(process.argv[3] ?? 7);
const CHAPTERS = 150;
const LARGEST_WORDS = 8000;
const BATCH = 10;

// Words per chapter: most chapters short, a few long, as in the novel; deterministic.
function chapterWords(k) {
  const spread = ((k * 37) % CHAPTERS) / CHAPTERS;
  return Math.round(250 + (LARGEST_WORDS - 250) * spread ** 5.5);
}

// Paragraphs of prose with the markup books carry: emphasis, a note reference, now and then a
// heading and a quotation.
function chapterBody(k, words) {
  const parts = [];
  let count = 0;
  for (let i = 0; count < words; i += 1) {
    const text = STORY_PARAGRAPHS[(k + i) % STORY_PARAGRAPHS.length];
    count += text.split(/\s+/).length;
    const [head, ...rest] = text.split(' ');
    const note = i % 7 === 0 ? ` <a id="r${k}-${i}" href="notes.xhtml#n${k}-${i}" epub:type="noteref">${i}</a>` : '';
    parts.push(i % 11 === 5
      ? `<blockquote><p><i>${escapeXml(head)}</i> ${escapeXml(rest.join(' '))}</p></blockquote>`
      : `<p class="${i % 2 ? 'cont' : 'first'}"><em>${escapeXml(head)}</em> ${escapeXml(rest.join(' '))}${note}</p>`);
    if (i % 17 === 16) parts.push(`<h3>Part ${i}</h3>`);
  }
  return { markup: parts.join('\n'), words: count };
}

function novel() {
  const chapters = Array.from({ length: CHAPTERS }, (_, k) => {
    const { markup, words } = chapterBody(k, chapterWords(k));
    const id = `c${String(k + 1).padStart(3, '0')}`;
    return {
      id, href: `Text/${id}.xhtml`, mediaType: XHTML, words,
      data: xhtmlDocument({ version: 3, title: `Chapter ${k + 1}`, head: '<link rel="stylesheet" type="text/css" href="../Styles/book.css"/>\n', body: `<section epub:type="chapter"><h2>Chapter ${k + 1}</h2>\n${markup}</section>` }),
    };
  });
  return {
    chapters,
    book: {
      version: 3,
      opfPath: 'OEBPS/content.opf',
      identifier: 'urn:uuid:0e5d7a52-3c41-4d0b-9a6e-0000000000b1',
      title: 'A Long Sea Story',
      author: 'Bench',
      toc: chapters.map((chapter, k) => ({ label: `Chapter ${k + 1}`, href: chapter.href, children: [] })),
      items: [{ id: 'css', href: 'Styles/book.css', mediaType: 'text/css', data: 'p.first { text-indent: 0 } p.cont { text-indent: 1.5em }\n' }, ...chapters],
      spine: chapters.map((chapter) => chapter.id),
    },
  };
}

const { book, chapters } = novel();
const largest = [...chapters].sort((a, b) => b.words - a.words).slice(0, measured);
const app = await launch();
try {
  const path = join(app.home, 'novel.epub');
  writeFileSync(path, await zipBook(book));
  await app.open();
  await app.waitFor(() => window.whenSettingsReady().then(() => typeof window.loadFile === 'function'), 60_000);
  await openPath(app, path);
  await waitForScript(app, (count) => state.fileType === 'epub' && state.totalPages === count && state.chapterTexts.length === count
    && !document.getElementById('loading').classList.contains('active'), [CHAPTERS], 120_000);

  // Each figure is the median of `runs` batches of BATCH repetitions (the page's clock is coarse).
  const results = await app.asyncScript((hrefs, times, batch, done) => {
    const book = state.epubBook;
    const request = book.load.bind(book);
    const perRepetition = (start) => (performance.now() - start) / batch;
    (async () => {
      const rows = [];
      for (const href of hrefs) {
        const section = book.spine.get(href);
        const prepare = [];
        const serialise = [];
        const clean = [];
        const display = [];
        let output = '';
        for (let run = 0; run < times; run += 1) {
          let start = performance.now();
          for (let i = 0; i < batch; i += 1) {
            section.unload();
            await section.load(request);
            output = book.resources.substitute(new XMLSerializer().serializeToString(section.contents), section.url);
          }
          prepare.push(perRepetition(start));
          start = performance.now();
          for (let i = 0; i < batch; i += 1) book.resources.substitute(new XMLSerializer().serializeToString(section.contents), section.url);
          serialise.push(perRepetition(start));
          start = performance.now();
          for (let i = 0; i < batch; i += 1) window.sanitizeBookDocument(output, 'text/html');
          clean.push(perRepetition(start));
          // Showing the chapter in the reader, cleaning included, for scale.
          start = performance.now();
          await state.epubRendition.display(href);
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          display.push(performance.now() - start);
          await state.epubRendition.display(hrefs[(hrefs.indexOf(href) + 1) % hrefs.length]);
        }
        section.unload();
        rows.push({ href, markup: output.length, prepare, serialise, clean, display });
      }
      return rows;
    })().then(done, (failure) => done({ failure: String(failure) }));
  }, largest.map((chapter) => chapter.href), runs, BATCH);
  if (results.failure) throw new Error(results.failure);

  console.log(`${CHAPTERS} chapters, ${chapters.reduce((sum, chapter) => sum + chapter.words, 0)} words; the ${measured} largest, median of ${runs} runs:`);
  for (const [i, row] of results.entries()) {
    const [prepare, serialise, clean, display] = [row.prepare, row.serialise, row.clean, row.display].map(median);
    console.log(`  ${row.href}: ${largest[i].words} words, ${(row.markup / 1024).toFixed(0)} KiB of markup`);
    console.log(`    epub.js prepares it in ${prepare.toFixed(2)} ms, of which serialising ${serialise.toFixed(2)} ms`);
    console.log(`    cleaning: ${clean.toFixed(2)} ms = ${(clean / prepare).toFixed(2)}x the preparation, ${(clean / serialise).toFixed(2)}x the serialising`);
    console.log(`    showing it in the reader, cleaning included: ${display.toFixed(0)} ms`);
  }
} finally {
  await app.close();
}
