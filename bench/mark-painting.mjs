// Painting 500 highlights at once, in the real program: on one text page (the highlights that know
// the occurrence the reader selected, and, for comparison, old records painted at every occurrence
// through mark.js) and in one chapter of an EPUB. Prints figures; asserts nothing.
//   node bench/mark-painting.mjs [highlights] [runs]
import { join } from 'node:path';
import { launch } from '../tests/e2e/lib/harness.js';
import { makeFixtures } from '../tests/fixtures/index.mjs';
import { STORY_PARAGRAPHS } from '../tests/fixtures/story.mjs';
import { median } from './process-memory.mjs';

const count = Number(process.argv[2] ?? 500);
const runs = Number(process.argv[3] ?? 5);
// The EPUB chapter every highlight is made in (spine item 5: "What Tobias Knew").
const CHAPTER_PAGE = 5;

// Highlights of three to six words each, spread evenly over a text, with the occurrence of each
// phrase that its place is.
function phrasesOf(text, wanted) {
  const words = [...text.matchAll(/\S+/g)];
  const records = [];
  for (let i = 0; i < wanted; i += 1) {
    const first = Math.floor((i * (words.length - 6)) / wanted);
    const length = 3 + (i % 4);
    const start = words[first].index;
    const last = words[first + length - 1];
    const phrase = text.slice(start, last.index + last[0].length);
    const occurrence = text.slice(0, start).split(phrase).length - 1;
    records.push({ phrase, occurrence });
  }
  return records;
}

const app = await launch();
try {
  const paths = await makeFixtures(join(app.home, 'books'));
  await app.open();
  await app.waitFor(() => window.whenSettingsReady().then(() => typeof window.loadFile === 'function' && typeof window.Mark === 'function'), 60_000);

  // One text page of the whole story, as the text-page renderer lays paragraphs out.
  const pageText = STORY_PARAGRAPHS.join('\n\n');
  const pageRecords = phrasesOf(pageText, count);
  const textPage = await app.script((paragraphs, records, times) => {
    const viewer = document.getElementById('txt-viewer');
    viewer.style.display = 'block';
    const column = document.createElement('div');
    for (const text of paragraphs) {
      const p = document.createElement('p');
      p.textContent = text;
      column.append(p);
    }
    viewer.replaceChildren(column);
    const colors = ['yellow', 'teal', 'rose', 'blue'];
    const make = (anchored) => records.map(({ phrase, occurrence }, i) => ({
      id: 1_000_000 + i, text: phrase, color: colors[i % 4], page: 1, occurrence: anchored ? occurrence : null,
    }));
    const time = (records) => {
      const ms = [];
      let marks = 0;
      for (let run = 0; run < times; run += 1) {
        state.highlights = records;
        const started = performance.now();
        window.applyTxtHighlights(viewer, 1);
        ms.push(performance.now() - started);
        marks = viewer.querySelectorAll('mark[data-orvel-hl]').length;
      }
      return { ms, marks, words: viewer.textContent.split(/\s+/).length };
    };
    const result = { anchored: time(make(true)), everyOccurrence: time(make(false)) };
    state.highlights = [];
    viewer.replaceChildren();
    viewer.style.display = 'none';
    return result;
  }, STORY_PARAGRAPHS, pageRecords, runs);

  // One EPUB chapter.
  await app.script(async (path) => {
    const bytes = await window.OrvelNative.readFile(path);
    window.loadFile(new File([bytes], 'epub3.epub'));
  }, paths['epub3.epub']);
  await app.waitFor(() => state.fileType === 'epub' && state.chapterTexts.length > 0, 30_000);
  await app.script(() => window.dismissSavePrompt?.());
  await app.script((page) => window.goToPage(page), CHAPTER_PAGE);
  while (!(await app.script((page) => state.currentPage === page && Boolean(document.querySelector('#epub-container iframe')?.contentDocument?.body), CHAPTER_PAGE))) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const chapterText = await app.script(() => document.querySelector('#epub-container iframe').contentDocument.body.textContent);
  const chapterRecords = phrasesOf(chapterText, count);
  const epub = await app.script((records, times) => {
    const doc = document.querySelector('#epub-container iframe').contentDocument;
    const colors = ['yellow', 'teal', 'rose', 'blue'];
    const made = records.map(({ phrase, occurrence }, i) => ({ id: 2_000_000 + i, text: phrase, color: colors[i % 4], occurrence }));
    const ms = [];
    let marks = 0;
    for (let run = 0; run < times; run += 1) {
      for (const mark of doc.querySelectorAll('mark[data-orvel-hl]')) mark.replaceWith(...mark.childNodes);
      doc.body.normalize();
      state.highlights = made;
      const started = performance.now();
      window.reapplyEpubHighlights();
      ms.push(performance.now() - started);
      marks = doc.querySelectorAll('mark[data-orvel-hl]').length;
    }
    const again = performance.now();
    window.reapplyEpubHighlights();
    const repaintMs = performance.now() - again;
    state.highlights = [];
    return { ms, marks, repaintMs, words: doc.body.textContent.split(/\s+/).length };
  }, chapterRecords, runs);

  const line = (label, { ms, marks, words }) => console.log(`${label}: median ${median(ms).toFixed(1)} ms, best ${Math.min(...ms).toFixed(1)} ms over ${runs} runs (${marks} marks, ${words} words)`);
  line(`text page, ${count} highlights at their selected occurrence`, textPage.anchored);
  line(`text page, ${count} old highlights at every occurrence (mark.js)`, textPage.everyOccurrence);
  line(`EPUB chapter, ${count} highlights`, epub);
  console.log(`EPUB chapter, repaint with every highlight already there: ${epub.repaintMs.toFixed(1)} ms`);
} finally {
  await app.close();
}
process.exit(0);
