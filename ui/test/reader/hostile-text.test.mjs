// Hostile plain texts through the real page cutter, chapter scan and contents rows, as the loader runs
// them: each shape ends, in many small steps, with pages no longer than the bound that cover the text
// exactly, chapters in order and a bounded contents list; and the bound's own cuts.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  MAX_CONTENTS_ROWS, MAX_PAGE_LENGTH, TXT_WORDS_PER_PAGE, contentsRows, guessTitle, normalizeLineBreaks, paginateText,
  textChapterSteps, textPageCutter, wordSections,
} from '../../lib/reader/text-pages.js';
import { HOSTILE_TEXT_SHAPES, HOSTILE_HEADINGS, hostileTextSize } from '../../../tests/fixtures/hostile-text.mjs';

// Runs a generator of steps to its end, as the loader's slices do: its value and how many steps.
function stepped(steps) {
  for (let count = 1; ; count += 1) {
    const step = steps.next();
    if (step.done) return { value: step.value, steps: count };
  }
}

const wordsOf = (text) => text.match(/\S+/g)?.length ?? 0;

describe('hostile texts', () => {
  // shape: [title guessed, least chapters found]
  const expected = {
    'CHAPTER I.': ['', 3_999],
    'I after a blank line': ['', 3_999],
    'Chapter 1': ['Chapter 1', 9_999],
    'a line of capitals': ['THE BBB MILL', HOSTILE_HEADINGS],
    '1. Introduction to it': ['1. Introduction to it', HOSTILE_HEADINGS],
    'a book on one line': ['', 2],
    'one line, no spaces': ['', 1],
    'one line of spaces, then a title': ['The Mill', 1],
  };
  for (const [shape, make] of Object.entries(HOSTILE_TEXT_SHAPES)) {
    it(shape, () => {
      const text = normalizeLineBreaks(make(hostileTextSize(shape)));
      const [title, leastChapters] = expected[shape];
      assert.equal(guessTitle(text), title);

      const cutter = textPageCutter(text);
      let cuts = 0;
      while (!cutter.cut(20)) cuts += 1;
      const { pages } = cutter;
      assert.ok(cuts >= Math.floor(pages.length / 20) - 1);
      assert.ok(pages.every((page) => page.text.length <= MAX_PAGE_LENGTH && wordsOf(page.text) <= TXT_WORDS_PER_PAGE));
      // The pages are the text in order, but for the blanks after its last word.
      const covered = pages.map((page) => page.text).join('');
      assert.ok(text.startsWith(covered) && !/\S/.test(text.slice(covered.length)));

      const { value: chapters, steps } = stepped(textChapterSteps(text));
      assert.ok(chapters.length >= leastChapters, `${chapters.length} chapters`);
      // Many small steps: none reads more than a few hundred thousand characters.
      assert.ok(steps >= text.length / 400_000, `${steps} steps for ${text.length} characters`);
      assert.ok(chapters.every((chapter, index) => index === 0 || chapter.pos > chapters[index - 1].pos));

      const rows = contentsRows(chapters, pages);
      assert.ok(rows.length <= MAX_CONTENTS_ROWS + 1);
      assert.ok(rows.every((row) => row.page >= 1 && row.page <= pages.length));
    });
  }
});

describe('the longest page', () => {
  const lengths = (text) => paginateText(text).map((page) => page.text.length);
  const cases = [
    ['a word longer than the bound is cut inside it', 'x'.repeat(MAX_PAGE_LENGTH * 2 + 5), [MAX_PAGE_LENGTH, MAX_PAGE_LENGTH, 5]],
    ['a page of words ends before the word that would cross the bound', `a ${'y'.repeat(MAX_PAGE_LENGTH)}`, [2, MAX_PAGE_LENGTH]],
    ['a run of blanks is cut where it crosses it', `a${' '.repeat(MAX_PAGE_LENGTH + 10)}b`, [MAX_PAGE_LENGTH, 12]],
    ['blanks at the end past the bound are no page', `a${' '.repeat(MAX_PAGE_LENGTH * 3)}`, [MAX_PAGE_LENGTH]],
    ['a character of two code units is never split', `${'z'.repeat(MAX_PAGE_LENGTH - 1)}\u{1F600}z`, [MAX_PAGE_LENGTH - 1, 3]],
  ];
  for (const [what, text, expected] of cases) it(what, () => assert.deepEqual(lengths(text), expected));

  it('sections read the longest words whole', () => {
    const long = 'w'.repeat(MAX_PAGE_LENGTH * 2 + 1);
    assert.deepEqual(wordSections(`  ${long} end`), [{ title: 'Section 1', text: `${long} end`, pos: 2 }]);
  });
});
