import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { FOCUS_DOMAINS, NEGATIVE_WORDS, POSITIVE_WORDS, buildSentimentArc, extractFocusAreas, scoreSentiment } from '../../lib/analysis/focus-and-sentiment.js';
import { extractNounPhrases, extractTemporalMarkers } from '../../lib/analysis/phrases-and-times.js';
import { tokenize } from '../../lib/chrome/tokenize.js';

describe('focus areas, sentiment, phrases and time expressions', () => {
  it('holds the word tables at their sizes', () => {
    assert.deepEqual(FOCUS_DOMAINS.map(({ words }) => words.size), [15, 24, 15, 14, 14, 17, 23]);
    assert.deepEqual([POSITIVE_WORDS.size, NEGATIVE_WORDS.size], [33, 30]);
  });

  it('counts a word of two domains in each, sorted by count with ties in table order', () => {
    assert.deepEqual(extractFocusAreas(['said', 'said', 'asked', 'zebra']).map(({ domain, count, pct }) => [domain, count, pct]), [
      ['characters', 3, 50], ['dialogue', 3, 50],
    ]);
    assert.deepEqual(extractFocusAreas(['zebra']), []);
    assert.equal(extractFocusAreas(['thought'])[1].color, 'var(--purple,#9b82c8)');
  });

  it('scores the balance of positive and negative words', () => {
    assert.equal(scoreSentiment(['good', 'good', 'bad']), 1 / 3);
    assert.equal(scoreSentiment(['table']), 0);
    assert.deepEqual(buildSentimentArc([{ title: 'One', text: 'A war, a war.' }, { title: 'Two', text: '' }, { title: 'Three', text: 'Nothing here.' }]), [
      { title: 'One', score: -1 }, { title: 'Two', score: 0 }, { title: 'Three', score: 0 },
    ]);
  });

  it('counts recurring noun phrases, and keeps only those found twice', () => {
    const phrases = (text) => extractNounPhrases(tokenize(text), []).map(({ phrase, count }) => `${phrase}:${count}`);
    assert.deepEqual(phrases('The dark forest and the dark forest.'), ['dark forest:2']);
    assert.deepEqual(phrases('A house of cards, a house of cards.'), ['house of cards:2']);
    assert.deepEqual(phrases('The dark forest.'), []);
    assert.equal(extractNounPhrases(tokenize('red cat red cat blue dog blue dog'.repeat(3)), [], 1).length, 1);
  });

  it('finds time expressions without word boundaries', () => {
    const markers = (text) => extractTemporalMarkers(text).map(({ type, value, count }) => `${type}:${value}:${count}`);
    assert.deepEqual(markers('In 1865 and again in 1865 the winter came.'), ['year:1865:2', 'season:winter:1']);
    assert.deepEqual(markers('page'), ['period:age:1']);
    assert.deepEqual(markers('In the 1960s, at Midnight'), ['year:1960:1', 'decade:the 1960s:1', 'time:midnight:1']);
    assert.deepEqual(markers(''), []);
  });

  it('stops a pattern past 60 distinct values and keeps the 20 most frequent', () => {
    // Three more 1999s and a second winter would lead the list, were they still counted: past 61
    // records the year pattern stops, and the season pattern sees only its first match.
    const years = Array.from({ length: 80 }, (_, i) => String(1100 + i)).join(' ');
    const found = extractTemporalMarkers(`${years} 1999 1999 1999 winter winter`);
    assert.equal(found.length, 20);
    assert.deepEqual(found[0], { type: 'year', value: '1100', count: 1 });
    assert.ok(found.every(({ count }) => count === 1));
  });
});
