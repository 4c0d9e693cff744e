import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { analyseText } from '../../lib/analysis/analyse-text.js';
import { concordanceOf, entityPageOf, formsInText } from '../../lib/analysis/book-views.js';
import { STORY_PARAGRAPHS } from '../../../tests/fixtures/story.mjs';

describe('the concordance', () => {
  it('finds the word and its other forms as whole words, not longer words', () => {
    const text = 'The dog was running fast. The runner was slow. They run home now. Yes, sir. Yes, sir run. She ran twice. He runs on.';
    const view = concordanceOf(text, 'Running', { hasLemma: (lemma) => lemma === 'run' });
    assert.deepEqual([view.clean, view.lemma, view.meta], ['running', 'run', 'lemma: run']);
    const found = view.find();
    // "Yes, sir." is too short to count.
    assert.deepEqual(found.rows.map(({ text: sentence }) => sentence),
      ['The dog was running fast.', 'They run home now.', 'Yes, sir run.', 'She ran twice.', 'He runs on.']);
    assert.equal(found.countText, '5 occurrences');
    assert.equal(concordanceOf(text, 'Running').meta, '');
  });

  it('opens a keyword, which is a lemma, at the forms the book holds', () => {
    const cases = [
      ['cal', 'Someone called twice at the door.', ['called']],
      ['study', 'Her studies of the tide went on.', ['studies']],
      ['well-known', 'A well-known face came in.', ['well-known']],
      ["don't", 'You don\u2019t know the road.', ['don\u2019t']],
    ];
    for (const [keyword, sentence, marked] of cases) {
      const found = concordanceOf(sentence, keyword).find();
      assert.equal(found.total, 1, keyword);
      assert.deepEqual(sentence.match(found.pattern), marked, keyword);
    }
    assert.deepEqual(formsInText('Ran, run, runs, running, runner; RUN.', ['run']).sort(), ['ran', 'run', 'running', 'runs']);
  });

  it('finds every keyword the analysis of a book lists', () => {
    const text = STORY_PARAGRAPHS.join('\n\n');
    const { result } = analyseText(text);
    const empty = result.topWords.map(([word]) => word).filter((word) => concordanceOf(text, word).find().total === 0);
    assert.deepEqual(empty, []);
  });

  it('counts, caps the rows at 100 and places each sentence where it stands', () => {
    const one = concordanceOf('A single whale sighted.', 'whale').find();
    assert.equal(one.countText, '1 occurrence');
    const many = concordanceOf(Array(250).fill('The whale swam on.').join(' '), 'whale', { totalPages: 10 }).find();
    assert.deepEqual([many.total, many.rows.length, many.countText], [250, 100, '250 occurrences']);
    // The same sentence written twice is placed at each copy.
    assert.deepEqual(many.rows.slice(0, 2).map(({ offset }) => offset), [0, 19]);
    const middle = concordanceOf(`${'x'.repeat(40)}. The whale swam on. ${'y'.repeat(22)}.`, 'whale').find();
    assert.equal(middle.rows[0].location.label, '50%');
    assert.equal(concordanceOf('The whale swam on.', 'whale', { totalPages: 300 }).find().rows[0].location.label, 'p. 1');
  });

  it('opens nothing for a word without letters', () => {
    assert.equal(concordanceOf('Every sentence here.', '1234'), null);
    assert.equal(concordanceOf('Every sentence here.', ''), null);
  });
});

describe('the entity page', () => {
  const entities = [{ name: 'Boston', type: 'PLACE', count: 3 }, { name: 'Elizabeth', type: 'PERSON', count: 4 }, { name: 'Darcy', type: 'PERSON', count: 4 }];

  it('lists the mentions with their pages, and not longer words', () => {
    // 3000 characters over 300 pages: 10 characters a page.
    const text = `${'a'.repeat(38)}. Boston now. Boston too. Bostonian folk.${'b'.repeat(1110)}. In Boston.${'c'.repeat(1767)}.`;
    const view = entityPageOf(text, entities, 'boston', { totalPages: 300, chapterCount: 0 });
    assert.deepEqual([view.name, view.type], ['Boston', 'PLACE']);
    assert.deepEqual(view.mentions.map(({ text: sentence, location }) => `${sentence}@${location.label}`), ['Boston now.@p. 4', 'Boston too.@p. 5', 'In Boston.@p. 120']);
    assert.equal(view.meta, '3 mentions \u00b7 first p.4 \u00b7 last p.120');
    assert.deepEqual(view.spread, [3]);
    assert.equal(entityPageOf('Boston rose.', entities, 'Boston', { totalPages: 300 }).meta, '1 mention \u00b7 first p.1');
  });

  it('falls back to an unknown entity and spreads mentions over the chapters', () => {
    const view = entityPageOf('Zed came. More text here. Zed left.', entities, 'Zed', { chapterCount: 3 });
    assert.deepEqual([view.name, view.type, view.meta], ['Zed', 'ENTITY', '2 mentions']);
    assert.deepEqual(view.spread, [1, 0, 1]);
  });

  it('counts the entities sharing its sentences', () => {
    const text = 'Elizabeth met Darcy. Darcy and Elizabeth. Darcy saw Elizabeth. Elizabeth, Darcy! Darcy alone. Boston, Darcy.';
    const view = entityPageOf(text, entities, 'Darcy');
    assert.deepEqual(view.cooccurring, [
      { name: 'Elizabeth', count: 4, title: '4 co-occurrences' }, { name: 'Boston', count: 1, title: '1 co-occurrences' },
    ]);
  });
});
