import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { foldText, locateText, nodeParts, occurrenceAt } from '../../lib/annotations/text-anchor.js';

// A page as its text nodes would give it: the texts joined, each node's range in the joined text.
function page(...texts) {
  let raw = '';
  const nodes = texts.map((text) => {
    const start = raw.length;
    raw += text;
    return { start, end: raw.length };
  });
  return { raw, nodes, folded: foldText(raw) };
}

function covered({ raw }, range) {
  return range && raw.slice(range.start, range.end);
}

describe('finding a highlight again on its page', () => {
  const tobias = page(
    'Some nights the fishermen saw a small green light. It blinked three times, waited, ',
    'and blinked three times again. Nobody had ever found a lamp there.',
  );
  const second = tobias.raw.lastIndexOf('blinked three times');

  it('tells which occurrence a selection is by where it starts', () => {
    const cases = [
      ['the first', tobias.raw.indexOf('blinked three times'), 0],
      ['the second', second, 1],
      ['a selection starting in the white space before the second', second - 1, 1],
    ];
    for (const [name, offset, expected] of cases) {
      assert.equal(occurrenceAt(tobias.folded, 'blinked three times', offset), expected, name);
    }
    assert.equal(occurrenceAt(tobias.folded, 'not on this page', 0), null);
    assert.equal(occurrenceAt(tobias.folded, 'It', 0), null, 'too short to find again');
  });

  it('marks the occurrence the reader selected, not the first', () => {
    const range = locateText(tobias.folded, 'blinked three times', 1);
    assert.equal(range.start, second);
    assert.equal(covered(tobias, range), 'blinked three times');
  });

  it('falls back to the first occurrence when the selected one is no longer there', () => {
    for (const occurrence of [5, null, undefined]) {
      assert.equal(locateText(tobias.folded, 'blinked three times', occurrence).start, tobias.raw.indexOf('blinked three times'), String(occurrence));
    }
  });

  it('matches across element boundaries whatever white space the selection and the nodes hold', () => {
    // Two paragraphs with no white space between their nodes, and a selection that reads "\n\n".
    const paragraphs = page('who is signalling from the north reef?', 'Maren asked what he meant.');
    const range = locateText(paragraphs.folded, 'the north reef?\n\nMaren asked', 0);
    assert.equal(covered(paragraphs, range), 'the north reef?Maren asked');
    assert.deepEqual(nodeParts(paragraphs.nodes, range), [
      { index: 0, from: 'who is signalling from '.length, to: 'who is signalling from the north reef?'.length },
      { index: 1, from: 0, to: 'Maren asked'.length },
    ]);
    // A PDF layer: one node per word, no space where a line ends.
    const layer = page('the ', 'great ', 'lens', 'sat ', 'in ', 'its ', 'cradle');
    assert.equal(covered(layer, locateText(layer.folded, 'great lens\nsat in', 0)), 'great lenssat in');
  });

  it('ignores case and accents on either side', () => {
    const text = page('The Café on NET Street was cold.');
    assert.equal(covered(text, locateText(text.folded, 'cafe on net street', 0)), 'Café on NET Street');
    const decomposed = page('un cafe\u0301 noir');
    assert.equal(covered(decomposed, locateText(decomposed.folded, 'CAFÉ NOIR', 0)), 'cafe\u0301 noir');
  });

  it('shows a long highlight whose whole text is gone over the first characters that are still there', () => {
    const start = 'The tower had one hundred and twelve steps, and Maren counted every one of them. At the top the lamp room was bright even on a dull afternoon';
    const text = page(`${start}, full of brass and glass.`);
    const changed = `${start} and on a grey morning, full of the sharp smell of paraffin and salt.`;
    assert.ok(start.length > 120);
    assert.equal(covered(text, locateText(text.folded, changed, 0)), start.slice(0, 120));
    assert.equal(locateText(text.folded, 'nothing like this sentence at all is on the page', 0), null);
  });
});

describe('the parts of text nodes a range covers', () => {
  const nodes = [{ start: 0, end: 5 }, { start: 5, end: 5 }, { start: 5, end: 12 }, { start: 12, end: 20 }];

  it('answers one part per node crossed, with offsets inside each node, skipping empty nodes', () => {
    assert.deepEqual(nodeParts(nodes, { start: 3, end: 14 }), [
      { index: 0, from: 3, to: 5 },
      { index: 2, from: 0, to: 7 },
      { index: 3, from: 0, to: 2 },
    ]);
    assert.deepEqual(nodeParts(nodes, { start: 5, end: 12 }), [{ index: 2, from: 0, to: 7 }]);
  });
});
