import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { TokenIds } from '../../lib/analysis/token-ids.js';
import { tokenize } from '../../lib/chrome/tokenize.js';

// The tokens a scan of lower.slice(from, to) meets, spelt from their ids, and the count it answers.
function scanned(ids, lower, from = 0, to = lower.length) {
  const count = ids.scan(lower, from, to);
  return { met: [...ids.met.subarray(0, count)].map((id) => ids.tokens[id]), count };
}

describe('token ids', () => {
  it('meet exactly the tokens tokenize gives, in order', () => {
    const texts = [
      'Don’t stop—2024 a well-known', 'café naïve', 'I a 7 42 x2', '', ' ', "'' -- '9 9' 1-2 a-", 'ab',
      'KELVIN \u212A\u212Ab İstanbul ǅemal ß', "rock'n'roll ‘quoted’ ’twas don't", '12345 1st 2nd',
      'Tab\tseparated\nlines\r\nand\u00a0no-break\u2028spaces', '\ud835\udc00\ud835\udc01 mathematical ab',
    ];
    const ids = new TokenIds();
    for (const text of texts) {
      const lower = text.toLowerCase();
      assert.deepEqual(scanned(ids, lower), { met: tokenize(text), count: tokenize(text).length }, JSON.stringify(text));
    }
  });

  it('agree with tokenize on random mixes, one table across many texts', () => {
    const alphabet = ['a', 'b', 'Z', 'é', '\u212A', 'İ', '7', "'", '’', '‘', '-', ' ', '\n', '.', '—', 'ß'];
    let seed = 3;
    const next = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed;
    };
    const ids = new TokenIds();
    for (let round = 0; round < 400; round++) {
      const text = Array.from({ length: next() % 40 }, () => alphabet[next() % alphabet.length]).join('');
      const lower = `x ${text.toLowerCase()} y`;
      assert.deepEqual(scanned(ids, lower, 2, lower.length - 2).met, tokenize(text), JSON.stringify(text));
    }
    // One id per distinct token, whichever apostrophe it was written with.
    assert.equal(new Set(ids.tokens).size, ids.size);
  });

  it('keep one id per token as the table grows, and find a token by its spelling', () => {
    const ids = new TokenIds();
    const words = Array.from({ length: 20_000 }, (_, i) => `w${i.toString(36)}`);
    const idsOf = (text) => {
      const count = ids.scan(text, 0, text.length);
      return [...ids.met.subarray(0, count)];
    };
    const first = idsOf(words.join(' '));
    const again = idsOf(words.join('\n'));
    assert.deepEqual([first.length, ids.size], [words.length, words.length]);
    assert.deepEqual(again, first);
    const cases = [['w0', first[0]], [words[4_095], first[4_095]], [words.at(-1), first.at(-1)], ["don't", -1], ['zz', -1], ['', -1]];
    for (const [token, id] of cases) assert.equal(ids.find(token), id, token);
    ids.scan('Don’t', 0, 5);
    assert.equal(ids.find("don't"), words.length);
  });
});
