import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanWord, easeBand, entitiesForList, keywordShown, locationOf, markedPieces, metricTexts, occurrenceFigures, posBars,
  sentimentSummary, sparkBarColor, tooltipPlace, wholeWordPattern,
} from '../../lib/analysis/panel-figures.js';

describe('the analysis panel figures', () => {
  it('names the ease band at its limits and writes the cards', () => {
    assert.deepEqual([72.4, 70, 50, 30, 29.9].map(easeBand), ['Easy read', 'Easy read', 'Standard', 'Difficult', 'Very difficult']);
    const cards = metricTexts({ totalTokens: 12345, uniqueWords: 10, sentences: 3, avgSentLen: 7, fkGrade: 4, fleschEase: 30, ld: 0.5364, ttr: 0.75, hapax: 1000 }, 'en-US');
    assert.deepEqual(cards, {
      'm-words': '12,345', 'm-unique': '10', 'm-sents': '3', 'm-avgsl': '7', 'm-grade': '4.0', 'm-ease': 'Difficult (30)',
      'm-ld': '53.6%', 'm-ttr': '0.750', 'm-hapax': '1,000',
    });
  });

  it('gives every part-of-speech bar 0% without counts', () => {
    assert.deepEqual(posBars({ NOUN: 0, VERB: 0, ADJ: 0, ADV: 0, FUNC: 0 }).map(({ pct }) => pct), [0, 0, 0, 0, 0]);
    assert.deepEqual(posBars({ NOUN: 1, VERB: 1, ADJ: 1, ADV: 0, FUNC: 0 }).map(({ label, pct }) => `${label}:${pct}`), ['Nouns:33', 'Verbs:33', 'Adjectives:33', 'Adverbs:0', 'Function:0']);
  });

  it('sums up the tone, equal scores naming the later entry', () => {
    assert.deepEqual(sentimentSummary([{ title: 'A', score: 0.5 }, { title: 'B', score: 0.5 }, { title: 'C', score: -0.2 }, { title: 'D', score: -0.2 }]), {
      tone: 'generally positive', peak: 'B', trough: 'D',
    });
    assert.deepEqual(sentimentSummary([{ title: 'Full text', score: -0.2 }]), { tone: 'predominantly dark', peak: 'Full text', trough: 'Full text' });
    assert.equal(sentimentSummary([{ title: 'X', score: 0.15 }]).tone, 'tonally balanced');
    assert.equal(sentimentSummary([]), null);
  });

  it('filters keywords by text and part of speech', () => {
    const rows = [{ word: 'lovely', pos: 'ADJ' }, { word: 'glow', pos: 'NOUN' }, { word: 'slow', pos: 'ADJ' }, { word: 'red', pos: 'ADJ' }];
    assert.deepEqual(rows.filter((row) => keywordShown(row, ' LO ', 'ADJ')).map(({ word }) => word), ['lovely', 'slow']);
    assert.equal(rows.filter((row) => keywordShown(row, '', '')).length, 4);
  });

  it('lists entities by type, then by count', () => {
    const list = entitiesForList([{ name: 'a', type: 'PERSON', count: 3 }, { name: 'b', type: 'OTHER', count: 9 }, { name: 'c', type: 'ORG', count: 5 }, { name: 'd', type: 'PERSON', count: 4 }]);
    assert.deepEqual(list.map(({ name }) => name), ['d', 'a', 'c', 'b']);
  });

  it('gives the bar sparkline a #rrggbb colour', () => {
    assert.deepEqual([' #B8860B ', '#abc', 'rgb(1,2,3)', '', 'var(--gold)', '#abcd'].map(sparkBarColor), ['#B8860B', '#aabbcc', '#b8860b', '#b8860b', '#b8860b', '#b8860b']);
  });

  it('places the tooltip inside the window', () => {
    assert.deepEqual(tooltipPlace(990, 300, 1000, 100), { left: 730, top: 192 });
    assert.deepEqual(tooltipPlace(20, 50, 1000, 100), { left: 8, top: 8 });
  });

  it('cleans words and labels locations', () => {
    assert.deepEqual(['  Walked!', "Don't", '123'].map((w) => cleanWord(w)), ['walked', 'dont', '']);
    assert.equal(cleanWord("Don't", { apostrophe: true }), "don't");
    assert.deepEqual(locationOf(10, 100, 200), { page: 20, label: 'p.20' });
    assert.deepEqual(locationOf(50, 100, 0), { page: null, label: '50%' });
    assert.deepEqual(locationOf(0, 100, 300, { spaced: true }), { page: 1, label: 'p. 1' });
  });

  it('finds the first and previous whole-word occurrences and their density', () => {
    const text = `run ${'x'.repeat(96)}running run`;
    const figures = occurrenceFigures(text, 'run', { currentPage: 1, totalPages: 10 });
    assert.equal(figures.first.label, 'p.1');
    assert.equal(figures.previous, null);
    assert.equal(figures.density.reduce((a, b) => a + b), 2);
    assert.equal(occurrenceFigures(text, 'run', { currentPage: 10, totalPages: 10 }).previous.label, 'p.1');
    assert.equal(occurrenceFigures(text, 'walk', { currentPage: 1, totalPages: 10 }), null);
    assert.deepEqual(occurrenceFigures('one run', 'run', { currentPage: 1, totalPages: 0 }).first, { page: null, label: '57%' });
  });

  it('splits a sentence at its matches, leaving escapes to the placing of each piece', () => {
    assert.deepEqual(markedPieces('Tom & <Amp> "amp" ampere', wholeWordPattern('amp')), [
      { text: 'Tom & <', marked: false }, { text: 'Amp', marked: true }, { text: '> "', marked: false },
      { text: 'amp', marked: true }, { text: '" ampere', marked: false },
    ]);
    assert.deepEqual(markedPieces('none', wholeWordPattern('amp')), [{ text: 'none', marked: false }]);
  });
});
