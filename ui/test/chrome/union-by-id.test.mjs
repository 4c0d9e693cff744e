import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { unionById } from '../../lib/chrome/union-by-id.js';

describe('the union of stored and current records by id', () => {
  const a = { id: 1, text: 'a' };
  const b = { id: 2, text: 'b' };
  const c = { id: 3, text: 'c' };

  it('keeps every record of either list once', () => {
    const cases = [
      ['both empty', [], [], []],
      ['read too early: nothing current', [a, b], [], [a, b]],
      ['nothing stored', [], [a], [a]],
      ['the same records', [a, b], [{ ...a }, { ...b }], [a, b]],
      ['a record added before the restore', [a, b], [a, b, c], [a, b, c]],
      ['records only on each side', [a, b], [c], [a, b, c]],
    ];
    for (const [name, stored, current, expected] of cases) {
      assert.deepEqual(unionById(stored, current), expected, name);
    }
  });

  it('takes the current record where both hold one id, in the stored place', () => {
    const edited = { id: 1, text: 'a', note: 'added since' };
    assert.deepEqual(unionById([a, b], [b, edited]), [edited, b]);
  });

  it('tells ids apart by type and matches records without an id by their content', () => {
    assert.deepEqual(unionById([{ id: 1 }], [{ id: '1' }]), [{ id: 1 }, { id: '1' }]);
    const loose = { text: 'no id' };
    assert.deepEqual(unionById([loose], [{ text: 'no id' }]), [loose]);
    assert.deepEqual(unionById([loose], [{ text: 'other' }]), [loose, { text: 'other' }]);
  });
});
