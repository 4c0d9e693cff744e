import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { escHtml } from '../../lib/library/library-view.js';
import { hitLocation, markedSentence, resultsStatus, searchTargets } from '../../lib/library/library-search.js';

const book = (text, extra = {}) => ({ id: 'b', title: 'B', totalPages: 0, text, length: text.length, ...extra });

// Every sentence split out and lower-cased: the slow, plain reading of the rule.
function plainSearch(text, query) {
  const q = query.toLowerCase();
  const found = [];
  for (const [sentence] of text.matchAll(/[^.!?]{20,}[.!?]*/g)) {
    if (sentence.toLowerCase().includes(q)) found.push(sentence.trim());
    if (found.length === 15) break;
  }
  return found;
}

describe('searching library books', () => {
  it('finds a sentence of 20 characters but not of 19 (its leading blank included)', () => {
    const nineteen = `Start. ${'x'.repeat(12)}needle.`;
    const twenty = `Start. ${'x'.repeat(13)}needle.`;
    assert.deepEqual(searchTargets([book(nineteen)], 'needle'), []);
    assert.deepEqual(searchTargets([book(twenty)], 'needle')[0].hits.map((hit) => hit.sentence), [`${'x'.repeat(13)}needle.`]);
    assert.deepEqual(searchTargets([book(twenty)], 'n'), []);
  });

  it('keeps 15 of 40 sentences and counts them', () => {
    const text = Array.from({ length: 40 }, (_, i) => `Sentence number ${i} holds the word lantern`).join('. ');
    const groups = searchTargets([book(text)], 'LANTERN');
    assert.equal(groups[0].hits.length, 15);
    assert.equal(resultsStatus(groups), '15 results in 1 book');
    assert.equal(resultsStatus([{ hits: [{}] }]), '1 result in 1 book');
    assert.equal(resultsStatus([{ hits: [{}, {}] }, { hits: [{}] }]), '3 results in 2 books');
  });

  it('places a hit on its page, or by percentage without a page count, also in a long book', () => {
    const filler = 'Plain words that fill the book up. ';
    const text = `${filler.repeat(50)}The hidden lantern glows here. ${filler.repeat(50)}`;
    const [hit] = searchTargets([book(text, { totalPages: 10 })], 'lantern')[0].hits;
    assert.equal(hitLocation(hit), 'p. 5');
    const [unpaged] = searchTargets([book(text)], 'lantern')[0].hits;
    assert.equal(unpaged.page, null);
    assert.equal(hitLocation(unpaged), '50%');
    // A cached cut of a book four times as long: the page comes from the whole length.
    const [long] = searchTargets([book(text, { totalPages: 400, length: text.length * 4 })], 'lantern')[0].hits;
    assert.equal(long.page, 50);
    // A hit in the first sentence still lands on page 1.
    assert.equal(searchTargets([book(`The lantern at the very start. ${filler}`, { totalPages: 9 })], 'lantern')[0].hits[0].page, 1);
  });

  it('maps a repeated sentence to its first occurrence and keeps target order', () => {
    const text = `${'Echo of the same sentence here. '.repeat(3)}${'Other words. '.repeat(30)}`;
    const groups = searchTargets([book(text, { id: 'a' }), book('Nothing relevant in this book at all.', { id: 'n' }), book(text, { id: 'c' })], 'echo');
    assert.deepEqual(groups.map((group) => group.id), ['a', 'c']);
    // The later two carry the blank before them: they first occur as the second sentence.
    assert.deepEqual(groups[0].hits.map((hit) => hit.pct * text.length), [0, 31, 31]);
  });

  it('agrees with the plain sentence split on queries with and without marks', () => {
    const text = 'Is it here? Yes!!! It is here, said the AI... Short. Another one with İstanbul and AI inside it. ai. End of the text without a mark';
    for (const query of ['ai', 'here', 'yes!', '. sh', 'it is', 'mark', 'istanbul', 'AI inside']) {
      const found = searchTargets([book(text)], query)[0]?.hits.map((hit) => hit.sentence) ?? [];
      assert.deepEqual(found, plainSearch(text, query), query);
    }
  });
});

describe('showing a hit', () => {
  it('marks each occurrence in the raw sentence and escapes every piece', () => {
    const cases = [
      ['Fish &amp; chips (amp) AMP', 'amp', 'Fish &amp;<mark>amp</mark>; chips (<mark>amp</mark>) <mark>AMP</mark>'],
      ['call f(x) then (y)', '(', 'call f<mark>(</mark>x) then <mark>(</mark>y)'],
      ['<b>bold</b> text', 'b>', '&lt;<mark>b&gt;</mark>bold&lt;/<mark>b&gt;</mark> text'],
      ['nothing here', 'zz', 'nothing here'],
    ];
    for (const [sentence, query, expected] of cases) assert.equal(markedSentence(sentence, query, escHtml), expected, query);
  });
});
