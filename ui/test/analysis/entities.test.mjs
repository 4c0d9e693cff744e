import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  NER_KNOWN_PLACES, NER_ORG_SIGNALS, NER_PERSON_TITLES, NER_PLACE_SIGNALS, NEVER_ACRONYM_NAMES, classifyCandidate, entitySteps, extractEntitiesHeuristic,
} from '../../lib/analysis/entities.js';

const brief = (entities) => entities.map(({ name, count, type, score }) => `${name}:${type}:${count}:${score}`);

describe('named entities', () => {
  it('holds the word tables at their sizes', () => {
    assert.deepEqual(
      [NER_PERSON_TITLES.size, NER_ORG_SIGNALS.size, NER_PLACE_SIGNALS.size, NER_KNOWN_PLACES.size, NEVER_ACRONYM_NAMES.size],
      [41, 38, 25, 41, 34],
    );
  });

  it('finds and classifies the worked cases', () => {
    const cases = [
      ['Elizabeth said that she would go. Elizabeth said nothing.', ['Elizabeth:PERSON:2:8']],
      // The sentence-start Boston is one word, so no capitalised run: only the two prepositions count.
      ['They sailed from Boston at dawn. Boston was cold. We returned to Boston.', ['Boston:PLACE:2:8']],
      ['Elizabeth said so.', []],
      // The period after the title ends its sentence; without it the title pairs with the name.
      ['Mr. Darcy came. Mr. Darcy went.', []],
      ['Then Mr Darcy came. And Mr Darcy went.', ['Darcy:PERSON:2:10']],
      ['We saw the Action Center today. Near the Action Center was a tree. He loved the Action Center well.', ['Action Center:OTHER:3:3']],
      ['The NASA team met. Ask NASA now. USA and PDF and USA and PDF.', ['NASA:ORG:2:6']],
      // Equal person and organisation scores: person.
      ['Kim smiled. The KIM files. Kim smiled. Ask KIM.', ['Kim:PERSON:2:8', 'KIM:ORG:2:6']],
    ];
    for (const [text, expected] of cases) assert.deepEqual(brief(extractEntitiesHeuristic(text)), expected, text);
  });

  it('matches signal words and names as whole words only', () => {
    const cases = [
      // "that" holds "at", "Churchill" holds "Church": neither is a signal.
      ['I knew that Boston was far. I knew that Boston was old.', []],
      // Each sentence records the name twice: after "met", and as a capitalised run.
      ['They met Churchill Downs there. They met Churchill Downs again.', ['Churchill Downs:PERSON:4:9.6']],
      ['We love Grace Church here. We love Grace Church now.', ['Grace Church:ORG:4:14']],
      ['He went to Leeds. He went to Leeds.', ['Leeds:PLACE:2:4']],
      ['He went intoLeeds. He went intoLeeds.', []],
    ];
    for (const [text, expected] of cases) assert.deepEqual(brief(extractEntitiesHeuristic(text)), expected, text);
  });

  it('drops names held in a longer name that is common enough', () => {
    const withFullName = (times) => [
      ...Array(10).fill('We saw Elizabeth.'),
      ...Array(times).fill('Elizabeth Bennet smiled.'),
    ].join(' ');
    assert.deepEqual(extractEntitiesHeuristic(withFullName(4)).map(({ name }) => name), ['Elizabeth Bennet']);
    assert.deepEqual(extractEntitiesHeuristic(withFullName(2)).map(({ name }) => name), ['Elizabeth', 'Elizabeth Bennet']);
  });

  it('breaks ties of the three scores toward person, then organisation', () => {
    const type = (signals) => classifyCandidate('Zed', { signals }, 2).type;
    assert.equal(classifyCandidate('Zed', { signals: {} }, 2), null);
    assert.equal(type({ all_caps: 1, prep_place: 1, possessive: 1 }), 'PERSON');
    assert.equal(type({ all_caps: 2, prep_place: 3 }), 'ORG');
    assert.equal(type({ prep_place: 4, all_caps: 2 }), 'PLACE');
  });

  it('searches a long text in steps, counting names across them', () => {
    // Lines of a PDF's text, each a sentence of its own, with one name on every tenth (two signals each:
    // after "met", and as a capitalised run).
    const lines = Array.from({ length: 1500 }, (_, i) => (i % 10 ? `line ${i} of the listing` : `we met Ada Byron at ${i}`));
    const steps = entitySteps(lines.join('\n'));
    let pauses = 0;
    let step = steps.next();
    for (; !step.done; step = steps.next()) pauses += 1;
    assert.ok(pauses >= 4, `${pauses} pauses`);
    assert.deepEqual(step.value.map(({ name, count }) => `${name}:${count}`), ['Ada Byron:300']);
  });

  it('gives empty input no entities', () => {
    assert.deepEqual(extractEntitiesHeuristic(''), []);
  });
});
