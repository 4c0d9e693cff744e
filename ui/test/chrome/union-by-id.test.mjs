import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { rebaseChanges, unionById } from '../../lib/chrome/union-by-id.js';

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

describe('the changes made to the first reading, put on the restored records', () => {
  const a = { id: 1, text: 'a' };
  const b = { id: 2, text: 'b' };
  const c = { id: 3, text: 'c' };

  it('takes the restored records with what the page added, changed or removed since its first reading', () => {
    const tagged = { ...a, tags: ['x'] };
    const cases = [
      ['nothing changed: the restored lists as they are', [a, b], [a, b], [a], [a]],
      ['a record the newer copy removed stays removed', [a, b], [{ ...a }, { ...b }], [a], [a]],
      ['a record the newer copy added is kept', [a], [a], [a, c], [a, c]],
      ['nothing read first: what the page made is added', [], [c], [a, b], [a, b, c]],
      ['a record the page removed is removed', [a, b], [a], [a, b, c], [a, c]],
      ['a record the page changed stands, in its restored place', [a, b], [tagged, b], [a, b], [tagged, b]],
    ];
    for (const [name, base, current, restored, expected] of cases) {
      assert.deepEqual(rebaseChanges(base, current, restored), expected, name);
    }
  });
});
