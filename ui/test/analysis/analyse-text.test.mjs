import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { analyseText, chapterFigure, isAnalysable } from '../../lib/analysis/analyse-text.js';
import { CHAPTER_MAX, NLP_TEXT_CAP } from '../../lib/analysis/limits.js';
import { tokenize } from '../../lib/chrome/tokenize.js';
import { lemmatize } from '../../lib/analysis/lemmatize.js';

const WAR_TEXT = 'In 1865 the king went to war. The war was long, and the soldiers feared death. '
  + 'She said the winter nights were dark and cold! Love and hope remained.';

describe('the analysis of a text', () => {
  it('gives the figures worked out by hand for a short text', () => {
    const { result, wordFreqMap, wordRankMap } = analyseText(WAR_TEXT);
    assert.deepEqual(
      {
        totalTokens: result.totalTokens, uniqueWords: result.uniqueWords, sentences: result.sentences,
        avgSentLen: result.avgSentLen, ttr: result.ttr, ld: result.ld, fkGrade: result.fkGrade,
        fleschEase: result.fleschEase, hapax: result.hapax, posCounts: result.posCounts,
      },
      {
        totalTokens: 28, uniqueWords: 21, sentences: 4, avgSentLen: 7, ttr: 0.75,
        // 15 of the 28 tokens are not stopwords; of the 14 lemmas counted, only "war" occurs twice.
        ld: 0.536, fkGrade: 1.0, fleschEase: 100, hapax: 13,
        // Endings decide: "king" ends in "ing" (a verb), "went" in "ent" (an adjective).
        posCounts: { NOUN: 11, VERB: 3, ADJ: 1, ADV: 0, FUNC: 13 },
      },
    );
    assert.deepEqual(result.topWords.map(([lemma, entry]) => `${lemma}:${entry.count}:${entry.pos}`), [
      'war:2:NOUN', 'king:1:VERB', 'go:1:ADJ', 'long:1:NOUN', 'soldier:1:NOUN', 'fear:1:VERB', 'death:1:NOUN',
      'winter:1:NOUN', 'night:1:NOUN', 'dark:1:NOUN', 'cold:1:NOUN', 'love:1:NOUN', 'hope:1:NOUN', 'remain:1:VERB',
    ]);
    assert.deepEqual(result.themes.map(({ theme, score, words }) => [theme, score, words.map((w) => `${w.word}:${w.count}`)]), [
      ['War & Conflict', 3, ['war:2', 'soldier:1']],
      ['Fear & Anxiety', 2, ['fear:1', 'dark:1']],
    ]);
    assert.deepEqual([...wordFreqMap.keys()], result.topWords.map(([lemma]) => lemma));
    assert.equal(wordRankMap.get('war'), 1);
    assert.equal(wordRankMap.get('remain'), 14);
    for (const stopword of ['the', 'said', 'was', 'be']) assert.equal(wordFreqMap.has(stopword), false, stopword);
    // Of the 8 domain words, "long", "dark" and "cold" describe; "went" and "said" are the characters'.
    assert.deepEqual(result.focusAreas.map(({ domain, count, pct }) => `${domain}:${count}:${pct}`), [
      'description:3:38', 'characters:2:25', 'setting:1:13', 'dialogue:1:13', 'thought:1:13',
    ]);
    // love and hope against war, war, death, dark and cold, over the whole text when there are no chapters.
    assert.deepEqual(result.sentimentArc, [{ title: 'Full text', score: -3 / 7 }]);
    // "nights" holds the time "night"; tokens drop the number, the time patterns do not.
    assert.deepEqual(result.temporalMarkers.map(({ type, value, count }) => `${type}:${value}:${count}`), [
      'year:1865:1', 'season:winter:1', 'time:night:1',
    ]);
    for (const none of ['entities', 'nounPhrases', 'chapterNLP']) assert.deepEqual(result[none], [], none);
  });

  it('scores the tone and counts the lemmas of each chapter over its whole text', () => {
    const chapters = [{ title: 'A', text: 'War and love, war.' }, { title: 'B', text: '' }, { title: 'C', text: 'Walked, walking, walks.' }];
    const { result, chapterWordCounts } = analyseText(`${chapters.map(({ text }) => text).join(' ')} ${'filler '.repeat(10)}`, chapters);
    assert.deepEqual(result.sentimentArc, [{ title: 'A', score: -1 / 3 }, { title: 'B', score: 0 }, { title: 'C', score: 0 }]);
    assert.deepEqual(chapterWordCounts.map((counts) => [...counts]), [[['war', 2], ['and', 1], ['love', 1]], [['walk', 3]]]);
  });

  it('counts the whole text\'s words and each chapter\'s lemmas as tokenising each text alone would', () => {
    const chapter = (n, extra = '') => ({ title: `C${n}`, text: `War ${n} and love’s end, walked ${'peace '.repeat(n)}${extra}` });
    const many = Array.from({ length: CHAPTER_MAX + 5 }, (_, i) => chapter(i + 1));
    const cases = [
      ['chapters in the text, apart', [chapter(1), chapter(2), chapter(3)], (cs) => `Preface words here.\n\n${cs.map((c) => c.text).join('\n\n')}\n\nThe end.`],
      ['chapters that are not in the text', [chapter(1), chapter(2)], () => 'Another text altogether, with some words of its own in it.'],
      ['chapters whose edges split a word of the whole', [chapter(1, 'ab'), { title: 'C2', text: 'cd and more words follow' }], (cs) => cs.map((c) => c.text).join('')],
      ['a text that lower-cases longer', [chapter(1, 'İstanbul'), chapter(2)], (cs) => `İİ ${cs.map((c) => c.text).join(' ')}`],
      ['more chapters than are read for their figures', many, (cs) => cs.map((c) => c.text).join('\n')],
    ];
    for (const [label, chapters, join] of cases) {
      const fullText = join(chapters);
      const { chapterWordCounts, wordCount, result } = analyseText(fullText, chapters, { countWords: true });
      assert.equal(wordCount, tokenize(fullText).length, label);
      const lemmaCounts = (text) => {
        const counts = new Map();
        for (const token of tokenize(text)) counts.set(lemmatize(token), (counts.get(lemmatize(token)) ?? 0) + 1);
        return [...counts].sort();
      };
      const read = chapters.slice(0, CHAPTER_MAX);
      assert.deepEqual(chapterWordCounts.map((counts) => [...counts].sort()), read.map((c) => lemmaCounts(c.text)), label);
      assert.equal(result.sentimentArc.length, read.length, label);
    }
    assert.equal(analyseText('Some words of a text.', [{ title: 'A', text: 'Some words' }]).wordCount, undefined);
  });

  it('ranks lemmas of equal counts in the order they first appear', () => {
    const { result, wordRankMap } = analyseText('zebra apple mango apple zebra mango kiwi, a list of fruit and one animal.');
    assert.deepEqual(result.topWords.map(([lemma, { count }]) => [lemma, count]).slice(0, 4), [['zebra', 2], ['apple', 2], ['mango', 2], ['kiwi', 1]]);
    assert.deepEqual(['zebra', 'apple', 'mango', 'kiwi'].map((lemma) => wordRankMap.get(lemma)), [1, 2, 3, 4]);
  });

  it('finds no words in a text without letters a to z', () => {
    const { result, wordFreqMap } = analyseText('Ἐν ἀρχῇ ἦν ὁ λόγος, καὶ ὁ λόγος ἦν πρὸς τὸν θεόν, καὶ θεὸς ἦν ὁ λόγος.');
    assert.deepEqual(
      [result.totalTokens, result.uniqueWords, result.hapax, result.ttr, result.ld, result.fkGrade, result.fleschEase, result.topWords, result.themes],
      [0, 0, 0, 0, 0, 0, 100, [], []],
    );
    assert.equal(result.sentences, 1);
    assert.equal(wordFreqMap.size, 0);
  });

  it('takes every figure of a long book from the same first stretch of its text', () => {
    const sentence = 'The patient river carried the heavy boats past the sleeping town. ';
    const book = sentence.repeat(Math.ceil(1_000_000 / sentence.length));
    const { result } = analyseText(book);
    const { result: stretch } = analyseText(book.slice(0, NLP_TEXT_CAP));
    assert.deepEqual(result, stretch);
    assert.ok(result.totalTokens < 7_000, String(result.totalTokens));
  });

  it('figures each chapter that has text, at most thirty, on its first 8,000 characters', () => {
    const chapters = [
      { title: 'Empty', text: '' },
      { title: '', text: 'Rivers run quietly to the sea.' },
      ...Array.from({ length: 40 }, (_, i) => ({ title: `Chapter ${i + 1}`, text: 'word '.repeat(3_000) })),
    ];
    const { result } = analyseText('Enough text to analyse: the quiet rivers run to the distant sea.', chapters);
    assert.equal(result.chapterNLP.length, 30);
    assert.deepEqual(result.chapterNLP[0], { title: '', ttr: 1, ld: 3 / 6, words: 6 });
    assert.equal(result.chapterNLP[29].title, 'Chapter 29');
    assert.deepEqual(chapterFigure({ title: 'Capped', text: 'word '.repeat(3_000) }), { title: 'Capped', ttr: 1 / 1_000, ld: 1, words: 1_600 });
    assert.deepEqual(chapterFigure({ title: 'Greek', text: 'λόγος' }), { title: 'Greek', ttr: 0, ld: 0, words: 0 });
  });

  it('analyses texts of at least 50 characters after trimming', () => {
    const cases = [
      [`  ${'x'.repeat(49)}\n`, false],
      ['x'.repeat(50), true],
      ['', false],
      [null, false],
    ];
    for (const [text, expected] of cases) assert.equal(isAnalysable(text), expected, JSON.stringify(text));
  });
});
