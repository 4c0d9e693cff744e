import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { tokenize } from '../../lib/chrome/tokenize.js';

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
