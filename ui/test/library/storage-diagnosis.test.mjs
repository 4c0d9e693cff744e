import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { diagnoseLibrary, fixQuestion } from '../../lib/library/storage-diagnosis.js';

const stored = (title, size) => ({ title, size, needsReopen: false, _diskStored: true });

describe('the library storage check', () => {
  it('reports an all-stored library without a fix', () => {
    const { lines, summary, broken } = diagnoseLibrary([stored('A', 1_572_864), stored('B', 0), stored('C', 1)]);
    assert.equal(summary, 'Library: 3 books \u2014 3 stored in browser, 0 location-only');
    assert.equal(lines[0], '\u2705 STORED  A (1.5MB)');
    assert.deepEqual(broken, []);
  });

  it('sorts location-only and broken records, with a cut title', () => {
    const corrupt = { name: 'x'.repeat(40) + '.pdf', needsReopen: false, _diskStored: false };
    const { lines, summary, broken } = diagnoseLibrary([{ needsReopen: true }, corrupt, stored('S', 0)]);
    assert.deepEqual(lines.slice(0, 2), [
      '\ud83d\udcc2 LOCATE  Unknown \u2014 needs file selection',
      `\u26a0\ufe0f CORRUPT  ${'x'.repeat(30)} \u2014 marked stored but data missing`]);
    assert.equal(summary, 'Library: 3 books \u2014 1 stored in browser, 1 location-only, 1 corrupt');
    assert.deepEqual(broken, [corrupt]);
    assert.equal(fixQuestion(1), '1 book(s) are marked as "stored" but have no data. Reset them to location-mode?');
  });
});
