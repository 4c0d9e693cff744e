import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { escRegex } from '../../lib/analysis/esc-regex.js';
import { lemmatize } from '../../lib/analysis/lemmatize.js';
import { getPOS, isContentWord } from '../../lib/analysis/parts-of-speech.js';
import { countSentences, countSyllables, readability } from '../../lib/analysis/readability.js';
import { NER_COMMON_WORDS, STOPWORDS } from '../../lib/analysis/word-lists.js';

describe('the word primitives', () => {
  it('lemmatises by the irregular table, then by the first suffix rule that applies', () => {
    const cases = [
      ['stories', 'story'], ['wolves', 'wolf'], ['boxes', 'box'], ['cats', 'cat'], ['glass', 'glass'],
      ['carried', 'carry'], ['stopped', 'stop'], ['walked', 'walk'], ['running', 'run'], ['walking', 'walk'],
      ['went', 'go'], ['used', 'used'], ['thing', 'thing'],
      // No dictionary: a doubled letter before "ed" is taken for a doubled consonant.
      ['called', 'cal'],
      // Length limits of the rules: too short to change.
      ['ties', 'tie'], ['dies', 'die'], ['eyes', 'eye'], ['bus', 'bus'], ['bed', 'bed'], ['sing', 'sing'], ['bring', 'bring'],
      ['kisses', 'kiss'], ['churches', 'church'], ['wishes', 'wish'], ['buzzes', 'buzz'],
    ];
    for (const [word, lemma] of cases) assert.equal(lemmatize(word), lemma, word);
    const irregular = 'ran run went go was be were be had have did do made make took take gave give came come saw see knew know '
      + 'thought think found find told tell felt feel kept keep left leave meant mean spoke speak stood stand broke break '
      + 'wrote write began begin fell fall grew grow held hold led lead met meet sat sit chose choose drove drive';
    const pairs = irregular.split(' ');
    assert.equal(pairs.length, 64);
    for (let i = 0; i < pairs.length; i += 2) assert.equal(lemmatize(pairs[i]), pairs[i + 1], pairs[i]);
  });

  it('guesses the part of speech: stopwords first, then adverb, adjective and verb endings', () => {
    const cases = [
      ['only', 'FUNC'], ['said', 'FUNC'], ['quickly', 'ADV'], ['hopeful', 'ADJ'], ['Famous', 'ADJ'], ['lovely', 'ADV'],
      ['careless', 'ADJ'], ['magic', 'ADJ'], ['arrival', 'ADJ'], ['lonesome', 'ADJ'], ['walking', 'VERB'],
      ['simplify', 'VERB'], ['realize', 'VERB'], ['create', 'VERB'], ['walked', 'VERB'], ['table', 'ADJ'], ['window', 'NOUN'], ['river', 'NOUN'],
    ];
    for (const [word, pos] of cases) assert.equal(getPOS(word), pos, word);
    assert.deepEqual(['the', 'river', 'quickly'].map(isContentWord), [false, true, true]);
  });

  it('counts sentences as runs of end marks and syllables as vowel groups', () => {
    for (const [text, count] of [['One. Two! Three?', 3], ['Wait... what?!', 2], ['no end mark', 1], ['', 1]]) {
      assert.equal(countSentences(text), count, text);
    }
    for (const [word, count] of [['beautiful', 3], ['table', 1], ['the', 1], ['rhythm', 1], ['queue', 1], ['Soldiers', 2], ['tsk', 1]]) {
      assert.equal(countSyllables(word), count, word);
    }
  });

  it('gives the grade and the ease of the formulas, bounded and to one decimal', () => {
    assert.deepEqual(readability(100, 5, 150), { fkGrade: 9.9, fleschEase: 59.6 });
    assert.deepEqual(readability(0, 1, 0), { fkGrade: 0, fleschEase: 100 });
    assert.deepEqual(readability(60, 1, 180), { fkGrade: 43.2, fleschEase: 0 });
  });

  it('escapes every regular-expression character, and matches the text literally after', () => {
    assert.equal(escRegex('a.b(c)'), 'a\\.b\\(c\\)');
    assert.equal(escRegex('x-y'), 'x\\-y');
    const special = '.*+?^${}()|[]\\-';
    assert.equal(escRegex(special), special.replace(/./g, '\\$&'));
    assert.equal(new RegExp(`^${escRegex(special)}$`).test(special), true);
    assert.equal(new RegExp(`[${escRegex('a-z')}]`).test('m'), false);
  });
});

describe('the frozen word lists', () => {
  it('holds the sizes and every word the description names', () => {
    assert.equal(STOPWORDS.size, 167);
    assert.equal(NER_COMMON_WORDS.size, 106);
    const namedStopwords = 'the a and of i you this which is was have will would can very just also only all some no not '
      + 'one two three four five first last said says say like see know get go come take make think look want give use find '
      + 'tell ask seem feel try leave call keep let put mean become show turn follow move live play run need set '
      + 's t re ve ll d m don didn doesnt isnt wasnt werent wont cant couldnt';
    const namedCommon = 'the and of through between this his they also however therefore although unless who what when where '
      + 'why how which there here now chapter section part book page said says say told first second third last next previous following';
    for (const word of namedStopwords.split(' ')) assert.ok(STOPWORDS.has(word), word);
    for (const word of namedCommon.split(' ')) assert.ok(NER_COMMON_WORDS.has(word), word);
    for (const list of [STOPWORDS, NER_COMMON_WORDS]) {
      for (const word of list) assert.match(word, /^[a-z]+$/);
    }
  });

  it('cannot be changed', () => {
    for (const list of [STOPWORDS, NER_COMMON_WORDS]) {
      assert.throws(() => list.add('river'), TypeError);
      assert.throws(() => list.delete('the'), TypeError);
      assert.throws(() => list.clear(), TypeError);
    }
  });
});
