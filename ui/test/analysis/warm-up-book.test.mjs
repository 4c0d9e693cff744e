import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { warmUpBook } from '../../lib/analysis/warm-up-book.js';
import { placeChapters } from '../../lib/analysis/chapter-spans.js';
import { analyseText } from '../../lib/analysis/analyse-text.js';

describe('the made-up book a new analysis worker warms up on', () => {
  it('runs every reading of the analysis, its chapters read in one pass over its text', () => {
    const { text, chapters } = warmUpBook();
    assert.ok(placeChapters(text, chapters), 'its chapters lie in its text');
    const { result, chapterWordCounts, wordCount } = analyseText(text, chapters, { countWords: true });
    assert.deepEqual([result.chapterNLP.length, chapterWordCounts.length], [chapters.length, chapters.length]);
    assert.ok(wordCount > 40_000 && result.entities.length > 0 && result.themes.length > 0, JSON.stringify({ wordCount, entities: result.entities.length }));
    assert.ok(result.sentimentArc.every(({ score }) => score !== 0));
  });
});
