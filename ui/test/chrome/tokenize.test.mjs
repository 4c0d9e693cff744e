import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { countTokensIn, countTokens, countTokensInPieces, tokenize, tokenizeInPieces } from '../../lib/chrome/tokenize.js';

describe('tokenize', () => {
  it('splits a text into lower-case word tokens', () => {
    const cases = [
      ['Don’t stop—2024 a well-known', ["don't", 'stop', 'well-known']],
      ['  Call me Ishmael.  Some years ago ', ['call', 'me', 'ishmael', 'some', 'years', 'ago']],
      ['café naïve', ['caf', 'na', 've']],
      ['I a 7 42 x2', ['x2']],
      ['', []],
    ];
    for (const [text, expected] of cases) assert.deepEqual(tokenize(text), expected, text);
  });

  it('answers an empty list for what is not text', () => {
    for (const value of [null, undefined, 42, {}]) assert.deepEqual(tokenize(value), []);
  });
});

describe('countTokens', () => {
  it('counts exactly the tokens tokenize gives', () => {
    const texts = [
      'Don’t stop—2024 a well-known', 'café naïve', 'I a 7 42 x2', '', ' ', "'' -- '9 9' 1-2 a-", 'ab',
      // Letters outside a to z that lower-case into it, or into more than one character.
      'KELVIN \u212A\u212Ab İstanbul ǅemal ß', 'end of text—last', "rock'n'roll ‘quoted’ ’twas", '12345 1st 2nd',
      'Tab\tseparated\nlines\r\nand\u00a0no-break\u2028spaces', '\ud835\udc00\ud835\udc01 mathematical ab',
    ];
    for (const text of texts) assert.equal(countTokens(text), tokenize(text).length, JSON.stringify(text));
  });

  it('agrees with tokenize on random mixes of letters, digits, joiners and separators', () => {
    const alphabet = ['a', 'Z', 'é', '\u212A', 'İ', '7', "'", '’', '-', ' ', '\n', '.', '—', 'ß'];
    let seed = 1;
    const next = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed;
    };
    for (let round = 0; round < 300; round++) {
      const text = Array.from({ length: next() % 40 }, () => alphabet[next() % alphabet.length]).join('');
      assert.equal(countTokens(text), tokenize(text).length, JSON.stringify(text));
      // Read as a stretch of a longer lower-cased text, whose edges split no token.
      const lower = `x ${text.toLowerCase()} y`;
      assert.equal(countTokensIn(lower, 2, lower.length - 2), tokenize(text).length, JSON.stringify(text));
    }
  });

  it('counts nothing in what is not text', () => {
    for (const value of [null, undefined, 42, {}]) assert.equal(countTokens(value), 0);
  });
});

describe('tokenizeInPieces', () => {
  const text = 'Don’t stop—the well-known   river\nran on.\tCall me 1865 Ishmael, x2 a b café '.repeat(40);

  it('gives the same tokens as tokenize, whatever the piece size, pausing between pieces', async () => {
    for (const pieceChars of [1, 7, 64, 1_000, 1_000_000]) {
      let pauses = 0;
      const tokens = await tokenizeInPieces(text, { pieceChars, pause: async () => { pauses += 1; } });
      assert.deepEqual(tokens, tokenize(text), String(pieceChars));
      if (pieceChars < 64) assert.ok(pauses > 10, `${pieceChars}: ${pauses}`);
      if (pieceChars >= text.length) assert.equal(pauses, 0);
    }
  });

  it('cuts a text without white space between words, never inside a word or before a capital I with a dot', async () => {
    const line = 'mill,river;KELVIN\u212a-way\u0130stanbul(x9)'.repeat(2000);
    let pauses = 0;
    const tokens = await tokenizeInPieces(line, { pieceChars: 50, pause: async () => { pauses += 1; } });
    assert.deepEqual(tokens, tokenize(line));
    assert.ok(pauses > 100, String(pauses));
  });

  it('stops, answering null, once it is no longer wanted', async () => {
    let pauses = 0;
    const tokens = await tokenizeInPieces(text, { pieceChars: 100, pause: async () => { pauses += 1; }, wanted: () => pauses < 3 });
    assert.deepEqual([tokens, pauses], [null, 3]);
  });
});

describe('countTokensInPieces', () => {
  it('counts as tokenize does, a token running across pieces counted once, pausing between pieces', async () => {
    const texts = ['Don’t stop—the well-known river ran on. Call me 1865 Ishmael, x2 a b café '.repeat(30), 'x'.repeat(5000), '\u0130stanbul and ISTANBUL '.repeat(20)];
    for (const text of texts) {
      for (const pieceChars of [1, 7, 1_000, 1_000_000]) {
        let pauses = 0;
        const count = await countTokensInPieces(text, { pieceChars, pause: async () => { pauses += 1; } });
        assert.equal(count, tokenize(text).length, `${text.slice(0, 10)} in pieces of ${pieceChars}`);
        assert.equal(pauses > 0, pieceChars < text.length);
      }
    }
    let pauses = 0;
    assert.equal(await countTokensInPieces('a word '.repeat(100), { pieceChars: 10, pause: async () => { pauses += 1; }, wanted: () => pauses < 2 }), null);
  });
});
