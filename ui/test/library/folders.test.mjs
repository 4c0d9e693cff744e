import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { menuPosition, renameInList, withFolder } from '../../lib/library/folders.js';

describe('folder list changes', () => {
  it('renames in place and merges into an existing name', () => {
    const cases = [
      [['A', 'B', 'C'], 'B', 'Z', ['A', 'Z', 'C']],
      [['A', 'B', 'C'], 'C', 'A', ['A', 'B']],
      [['A', 'B', 'C'], 'A', 'C', ['C', 'B']],
      [['A'], 'missing', 'Z', ['A']],
    ];
    for (const [list, from, to, expected] of cases) assert.deepEqual(renameInList(list, from, to), expected, `${from} → ${to}`);
  });

  it('appends a folder only once', () => {
    assert.deepEqual(withFolder(['A'], 'B'), ['A', 'B']);
    const list = ['A', 'B'];
    assert.equal(withFolder(list, 'A'), list);
  });

  it('keeps the move menu inside the window', () => {
    assert.deepEqual(menuPosition(100, 50, 1000, 800), { left: 100, top: 50 });
    assert.deepEqual(menuPosition(950, 700, 1000, 800), { left: 820, top: 600 });
  });
});
