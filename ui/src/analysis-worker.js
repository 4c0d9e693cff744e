// Analyses a book's text off the page's thread, so that a long book's analysis never holds up its
// page turns. The page sends { text, chapters, spans, countWords } for each analysis (the chapters
// found in the text come as their places in it, see chaptersAsSpans); the worker answers { started }
// at once, then { outcome: what analyseText answers, with the whole text's word count when asked
// for it and the chapters' lemma counts packed (see packChapterCounts) }, or { failed }. One worker serves analysis after analysis; made ahead of the first, it
// analyses a made-up book meanwhile, which compiles its code.
import { analyseText } from '../lib/analysis/analyse-text.js';
import { packChapterCounts } from '../lib/analysis/chapter-counts-message.js';
import { chaptersFromSpans } from '../lib/analysis/chapter-spans.js';
import { warmUpBook } from '../lib/analysis/warm-up-book.js';

self.onmessage = ({ data: { text, chapters, spans, countWords } }) => {
  self.postMessage({ started: true });
  try {
    const { chapterWordCounts, ...outcome } = analyseText(text, chaptersFromSpans(text, { chapters, spans }), { countWords, spans });
    const { packed, transfer } = packChapterCounts(chapterWordCounts);
    self.postMessage({ outcome: { ...outcome, chapterWordCounts: packed } }, transfer);
  } catch (failure) {
    self.postMessage({ failed: String(failure?.message ?? failure) });
  }
};

// The page makes the worker as an analysis starts its delay, long enough for this.
setTimeout(() => {
  const book = warmUpBook();
  try {
    analyseText(book.text, book.chapters, { countWords: true });
  } catch {
    // A worker that cannot analyse the made-up book says so when it analyses the real one.
  }
}, 0);
