import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { analyseText, analyseTextWithHelp } from '../../lib/analysis/analyse-text.js';
import { chaptersFromSpans, chaptersAsSpans, locateChapters } from '../../lib/analysis/chapter-spans.js';
import { CHAPTER_MAX } from '../../lib/analysis/limits.js';
import { HELPERS, SHARE_MIN_CHARS, mergeReadings, readShare, readingShares, readingsFromAnswer } from '../../lib/analysis/reading-share.js';
import { warmUpBook } from '../../lib/analysis/warm-up-book.js';

// A book as the analysis worker gets it: its chapters as places in its whole text, and texts again.
function asReceived(text, chapters) {
  const message = structuredClone(chaptersAsSpans(text, chapters));
  return { chapters: chaptersFromSpans(text, message), spans: message.spans };
}

// The share's readings made as a reading worker makes them, through real messages both ways.
function readElsewhere(share) {
  const { answer, transfer } = readShare(structuredClone(share.message));
  return readingsFromAnswer(share.places, structuredClone(answer, { transfer }));
}

const comparable = ({ result, wordFreqMap, wordRankMap, chapterWordCounts, wordCount }) => JSON.parse(JSON.stringify({
  result, freq: [...wordFreqMap], rank: [...wordRankMap], counts: chapterWordCounts.map((counts) => [...counts]), wordCount,
}));

describe('a long book\'s chapters read whole by other workers', () => {
  const book = warmUpBook();
  // More chapters than are read whole, with text before, between and after them.
  const long = (() => {
    const chapters = Array.from({ length: CHAPTER_MAX + 6 }, (_, i) => ({ title: `Part ${i + 1}`, text: book.chapters[i % book.chapters.length].text }));
    return { text: `A preface. ${chapters.map(({ text }) => text).join('\n\nBetween parts.\n\n')}\n\nThe end.`, chapters };
  })();

  it('gives away the chapters read, in order, as shares of about equal length, each one stretch of the text', () => {
    for (const [label, { text, chapters }] of [['the made-up book', book], ['more chapters than are read', long]]) {
      const { chapters: received, spans } = asReceived(text, chapters);
      const shares = readingShares(text, received, spans);
      const read = Math.min(chapters.length, CHAPTER_MAX);
      assert.equal(shares.length, HELPERS, label);
      assert.deepEqual(shares.flatMap(({ places }) => places), Array.from({ length: read }, (_, i) => i), label);
      const lengths = shares.map(({ places }) => places.reduce((sum, i) => sum + received[i].text.length, 0));
      const longest = Math.max(...received.slice(0, read).map((chapter) => chapter.text.length));
      assert.ok(Math.max(...lengths) - Math.min(...lengths) <= 2 * longest, `${label}: ${lengths}`);
      for (const share of shares) {
        assert.deepEqual(share.message.spans.map(({ start, end }) => share.message.text.slice(start, end)), share.places.map((i) => received[i].text), label);
      }
    }
  });

  it('leaves a short book, or one whose chapters are not in its text, to the analysis alone', () => {
    const short = { text: book.text.slice(0, SHARE_MIN_CHARS / 2), chapters: [{ title: 'One', text: book.text.slice(0, SHARE_MIN_CHARS / 2) }] };
    assert.equal(readingShares(short.text, short.chapters, locateChapters(short.text, short.chapters)), null);
    assert.equal(readingShares(book.text, book.chapters, null), null);
  });

  it('gives the analysis the result it reaches alone, whether every share is read elsewhere, one fails or one answers wrongly', async () => {
    const wrongly = (share) => readingsFromAnswer(share.places, { figures: [], counts: { lemmas: [], pairs: new Int32Array(), ends: new Int32Array() } });
    for (const [label, { text, chapters }] of [['the made-up book', book], ['more chapters than are read', long]]) {
      const { chapters: received, spans } = asReceived(text, chapters);
      const alone = comparable(analyseText(text, received, { countWords: true, spans }));
      const shares = readingShares(text, received, spans);
      const options = { countWords: true, spans, readElsewhere: new Set(shares.flatMap(({ places }) => places)) };
      const answers = {
        'every share read elsewhere': shares.map(readElsewhere),
        'the first share failed': [null, ...shares.slice(1).map(readElsewhere)],
        'the last share answered wrongly': [...shares.slice(0, -1).map(readElsewhere), wrongly(shares.at(-1))],
      };
      for (const [how, readings] of Object.entries(answers)) {
        assert.deepEqual(comparable(await analyseTextWithHelp(text, received, options, async () => mergeReadings(readings))), alone, `${label}, ${how}`);
      }
    }
  });
});
