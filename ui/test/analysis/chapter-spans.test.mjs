import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { analyseText } from '../../lib/analysis/analyse-text.js';
import { chaptersAsSpans, chaptersFromSpans, chaptersRead, placeChapters } from '../../lib/analysis/chapter-spans.js';

const A = { title: 'A', text: 'The first chapter, with War in it.' };
const B = { title: 'B', text: 'And the second one.' };
const EMPTY = { title: 'Empty', text: '' };

describe('chapters sent as their places in the whole text', () => {
  it('come back as they were, with no second copy of a text that lies in the whole', () => {
    const cases = [
      ['apart, with text between and around', [A, EMPTY, B], `Preface.\n\n${A.text}\n\n${B.text}\n\nThe end.`, true],
      ['one after the other', [A, B], `${A.text}${B.text}`, true],
      ['a chapter the whole text lacks', [A, { title: 'C', text: 'Not in it.' }], A.text, false],
      ['out of order', [B, A], `${A.text} ${B.text}`, false],
      ['an entry without a text', [A, { title: 'D' }, null], A.text, true],
      ['no chapters', [], 'Some text.', true],
    ];
    for (const [label, chapters, fullText, placedAll] of cases) {
      const message = chaptersAsSpans(fullText, chapters);
      assert.deepEqual(structuredClone(chaptersFromSpans(fullText, structuredClone(message))), chapters, label);
      assert.equal(message.spans !== null, placedAll, label);
      if (placedAll) assert.ok(message.chapters.every((chapter) => !chapter?.text || !fullText.includes(chapter.text)), label);
    }
  });
});

describe('placing chapters for one pass over the whole text', () => {
  it('places them only where their stretch reads as their own text would', () => {
    const cases = [
      ['apart', [A, B], `${A.text}\n${B.text}`, [[0, A.text.length], [A.text.length + 1, A.text.length + 1 + B.text.length]]],
      ['an edge inside a word', [{ title: 'x', text: 'ab' }, { title: 'y', text: 'cd' }], 'abcd', null],
      ['an edge between capitals of one word', [{ title: 'x', text: 'AB' }, { title: 'y', text: 'CD' }], 'ABCD', null],
      ['an edge after the Kelvin sign', [{ title: 'x', text: 'ok \u212A' }, { title: 'y', text: 'a ok' }], 'ok \u212Aa ok', null],
      ['an edge beside a separator', [{ title: 'x', text: 'AB.' }, { title: 'y', text: 'CD' }], 'AB.CD', [[0, 3], [3, 5]]],
      ['a text that lower-cases longer', [A], `\u0130 ${A.text}`, null],
    ];
    for (const [label, chapters, fullText, expected] of cases) {
      assert.deepEqual(placeChapters(fullText, chapters)?.map(({ start, end }) => [start, end]) ?? null, expected, label);
    }
  });
});

describe('the chapters handed to the analysis', () => {
  it('are the few it reads, and the analysis of them is that of every chapter', () => {
    // Empty chapters first, so that the read ones run past the first CHAPTER_MAX entries.
    const chapters = Array.from({ length: 400 }, (_, n) => ({ title: `Chapter ${n}`, text: n % 3 ? `The mill turned ${n} times, and the river ran on. ` : '' }));
    const fullText = chapters.map((chapter) => chapter.text).join('');
    const read = chaptersRead(chapters);
    assert.equal(read.length, 45);
    assert.deepEqual(read, chapters.slice(0, 45));
    assert.deepEqual(analyseText(fullText, read), analyseText(fullText, chapters));
    assert.deepEqual(chaptersRead(chapters.slice(0, 10)), chapters.slice(0, 10));
  });
});
