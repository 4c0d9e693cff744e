import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { analyseText, analyseTextWithHelp } from '../../lib/analysis/analyse-text.js';
import { chaptersFromSpans, chaptersAsSpans, locateChapters } from '../../lib/analysis/chapter-spans.js';
import { CHAPTER_MAX } from '../../lib/analysis/limits.js';
import { HELPER_PART, SHARE_MIN_CHARS, readShare, readingShare, readingsFromAnswer } from '../../lib/analysis/reading-share.js';
import { warmUpBook } from '../../lib/analysis/warm-up-book.js';

// A book as the analysis worker gets it: its chapters as places in its whole text, and texts again.
function asReceived(text, chapters) {
  const message = structuredClone(chaptersAsSpans(text, chapters));
  return { chapters: chaptersFromSpans(text, message), spans: message.spans };
}

// The share's readings made as the second worker makes them, through real messages both ways.
function readElsewhere(share) {
  const { answer, transfer } = readShare(structuredClone(share.message));
  return readingsFromAnswer(share.places, structuredClone(answer, { transfer }));
}

const comparable = ({ result, wordFreqMap, wordRankMap, chapterWordCounts, wordCount }) => JSON.parse(JSON.stringify({
  result, freq: [...wordFreqMap], rank: [...wordRankMap], counts: chapterWordCounts.map((counts) => [...counts]), wordCount,
}));

describe('a long book\'s chapters read whole by a second worker', () => {
  const book = warmUpBook();
  // More chapters than are read whole, with text before, between and after them.
  const long = (() => {
    const chapters = Array.from({ length: CHAPTER_MAX + 6 }, (_, i) => ({ title: `Part ${i + 1}`, text: book.chapters[i % book.chapters.length].text }));
    return { text: `A preface. ${chapters.map(({ text }) => text).join('\n\nBetween parts.\n\n')}\n\nThe end.`, chapters };
  })();

  it('takes the last chapters read, about the part it should, as one stretch of the text', () => {
    for (const [label, { text, chapters }] of [['the made-up book', book], ['more chapters than are read', long]]) {
      const { chapters: received, spans } = asReceived(text, chapters);
      const share = readingShare(text, received, spans);
      const read = Math.min(chapters.length, CHAPTER_MAX);
      assert.deepEqual(share.places, Array.from({ length: share.places.length }, (_, k) => read - share.places.length + k), label);
      const given = share.places.reduce((sum, i) => sum + received[i].text.length, 0);
      const all = received.slice(0, read).reduce((sum, chapter) => sum + chapter.text.length, 0);
      assert.ok(given >= HELPER_PART * all && given - received[share.places[0]].text.length < HELPER_PART * all, label);
      assert.deepEqual(share.message.spans.map(({ start, end }) => share.message.text.slice(start, end)), share.places.map((i) => received[i].text), label);
    }
  });

  it('leaves a short book, or one whose chapters are not in its text, to the analysis alone', () => {
    const short = { text: book.text.slice(0, SHARE_MIN_CHARS / 2), chapters: [{ title: 'One', text: book.text.slice(0, SHARE_MIN_CHARS / 2) }] };
    assert.equal(readingShare(short.text, short.chapters, locateChapters(short.text, short.chapters)), null);
    assert.equal(readingShare(book.text, book.chapters, null), null);
  });

  it('gives the analysis the result it reaches alone, and when the second worker fails or answers wrongly', async () => {
    for (const [label, { text, chapters }] of [['the made-up book', book], ['more chapters than are read', long]]) {
      const { chapters: received, spans } = asReceived(text, chapters);
      const alone = comparable(analyseText(text, received, { countWords: true, spans }));
      const share = readingShare(text, received, spans);
      const options = { countWords: true, spans, readElsewhere: new Set(share.places) };
      const answers = {
        'read elsewhere': readElsewhere(share),
        'failed': null,
        'an answer of another length': readingsFromAnswer(share.places, { figures: [], counts: { lemmas: [], pairs: new Int32Array(), ends: new Int32Array() } }),
      };
      for (const [how, readings] of Object.entries(answers)) {
        assert.deepEqual(comparable(await analyseTextWithHelp(text, received, options, async () => readings)), alone, `${label}, ${how}`);
      }
    }
  });
});
