import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { countWholeWord, pickerSections, recommendSubjects, slotsText } from '../../lib/library/subjects.js';

const scoreOf = (found, subject) => found.find((entry) => entry.subject === subject)?.score;

describe('subject recommendations', () => {
  it('counts keywords as whole words and phrases only', () => {
    const cases = [
      ['he said it was ai, not "ai"', 'ai', 2],
      ['said, paid, aid', 'ai', 0],
      ['ad hoc; bad; ad2; ad', 'ad', 2],
      ['the world war and world warfare', 'world war', 1],
      ['élan émigré', 'lan', 0],
      ['a.i. (ai)', 'ai', 1],
    ];
    for (const [text, keyword, expected] of cases) assert.equal(countWholeWord(text, keyword), expected, `${keyword} in ${text}`);
  });

  it('adds the title bonus only for a whole word in the title', () => {
    const found = recommendSubjects('Notes on AI', '');
    // "ai" once in the corpus, plus the bonus.
    assert.equal(scoreOf(found, 'Artificial Intelligence'), 16);
    assert.equal(scoreOf(recommendSubjects('What she said', ''), 'Artificial Intelligence'), undefined);
  });

  it('needs a total above 2 and keeps the taxonomy order on ties, best first, at most 8', () => {
    assert.equal(scoreOf(recommendSubjects('', 'poem poem'), 'Poetry & Verse'), undefined);
    assert.equal(scoreOf(recommendSubjects('', 'poem poem poem'), 'Poetry & Verse'), 3);
    // "politics" is a keyword of Political History and Political Science: equal scores.
    const tied = recommendSubjects('', 'politics politics politics');
    assert.deepEqual(tied.map((entry) => entry.subject), ['Political History', 'Political Science']);
    const many = recommendSubjects('', 'war culture society social data market growth habit evolution memory '.repeat(5));
    assert.equal(many.length, 8);
    for (let i = 1; i < many.length; i += 1) assert.ok(many[i - 1].score >= many[i].score);
    assert.deepEqual(recommendSubjects('', 'the fox')[0], undefined);
  });

  it('reads only the first 40,000 characters of the text', () => {
    const text = `${' '.repeat(40_000)}poem poem poem`;
    assert.equal(scoreOf(recommendSubjects('', text), 'Poetry & Verse'), undefined);
  });
});

describe('the subject picker', () => {
  it('counts the remaining slots', () => {
    assert.deepEqual([0, 4, 3].map(slotsText), [
      '5 slots remaining \u00b7 Click to add \u00b7 Enter to add custom',
      '1 slot remaining \u00b7 Click to add \u00b7 Enter to add custom',
      '2 slots remaining \u00b7 Click to add \u00b7 Enter to add custom']);
  });

  it('offers a typed subject from two characters, and filters the taxonomy', () => {
    assert.equal(pickerSections('a', {}).addCustom, null);
    assert.equal(pickerSections(' Ai ', {}).addCustom, 'Ai');
    const { sections } = pickerSections('hist', { have: ['Art History'], recommended: [{ subject: 'Modern History' }] });
    assert.deepEqual(sections, [{ heading: 'Humanities', chips: [
      { name: 'History of Ideas', highlighted: false }, { name: 'Ancient History', highlighted: false },
      { name: 'Modern History', highlighted: true }, { name: 'Political History', highlighted: false },
      { name: 'Cultural History', highlighted: false }] }]);
    assert.equal(pickerSections('business', {}).sections[0].chips.length, 12);
  });

  it('shows recommendations and the user\u2019s subjects the book lacks when nothing is typed', () => {
    const { sections } = pickerSections('', { recommended: [{ subject: 'Poetry & Verse' }, { subject: 'Linguistics' }],
      master: ['Mine', 'Linguistics', ...Array.from({ length: 20 }, (_, i) => `S${i}`)], have: ['Linguistics'] });
    assert.deepEqual(sections[0], { heading: '\u2726 Recommended for this book', chips: [{ name: 'Poetry & Verse', highlighted: true }] });
    assert.equal(sections[1].heading, 'Your subjects');
    assert.deepEqual(sections[1].chips.map((chip) => chip.name), ['Mine', ...Array.from({ length: 11 }, (_, i) => `S${i}`)]);
    assert.equal(sections.length, 2 + 6);
  });
});
