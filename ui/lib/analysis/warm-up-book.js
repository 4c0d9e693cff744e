// A made-up book for a new analysis worker to analyse once before any real one. A worker's code
// starts out interpreted and is compiled only as it runs hot: the first long book analysed in a new
// worker took about twice as long as the next. Analysing this book while the real analysis still
// waits for its start delay leaves the worker's code compiled for it.

import { FOCUS_DOMAINS, NEGATIVE_WORDS, POSITIVE_WORDS } from './focus-and-sentiment.js';
import { STOPWORDS } from './word-lists.js';

const CHAPTERS = 10;
const CHAPTER_CHARS = 30_000;
const NAMES = ['Maren Holt', 'Abel Marsh', 'Captain Ives', 'the Harbour Company'];

// { text, chapters }: chapters of sentences that mix the word lists' words, capitals, names and
// numbers, each chapter's text a stretch of the whole text, as a loader's would be.
export function warmUpBook() {
  const words = [...POSITIVE_WORDS, ...NEGATIVE_WORDS, ...FOCUS_DOMAINS.flatMap((domain) => [...domain.words]), ...STOPWORDS];
  const chapters = [];
  let next = 0;
  for (let n = 1; n <= CHAPTERS; n += 1) {
    const sentences = [];
    for (let length = 0; length < CHAPTER_CHARS; next += 1) {
      const picked = Array.from({ length: 12 }, (_, i) => words[(next * 7 + i * 13) % words.length]);
      const sentence = `${NAMES[next % NAMES.length]} said ${picked.join(' ')}, in ${1800 + (next % 200)}; they’re walking.`;
      sentences.push(sentence);
      length += sentence.length + 1;
    }
    chapters.push({ title: `Chapter ${n}`, text: sentences.join(' ') });
  }
  return { text: chapters.map(({ text }) => text).join('\n\n'), chapters };
}
