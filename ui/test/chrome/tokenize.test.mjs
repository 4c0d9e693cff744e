import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { tokenize, tokenizeInPieces } from '../../lib/chrome/tokenize.js';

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

  it('stops, answering null, once it is no longer wanted', async () => {
    let pauses = 0;
    const tokens = await tokenizeInPieces(text, { pieceChars: 100, pause: async () => { pauses += 1; }, wanted: () => pauses < 3 });
    assert.deepEqual([tokens, pauses], [null, 3]);
  });
});
