import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { packChapterCounts, unpackChapterCounts } from '../../lib/analysis/chapter-counts-message.js';

describe('per-chapter lemma counts sent from the worker', () => {
  it('come back as the same maps, in each chapter\'s order, across a real message with their buffers moved', () => {
    const cases = [
      ['lemmas shared between chapters', [new Map([['war', 2], ['and', 1], ['love', 1]]), new Map([['love', 3], ['walk', 1]])]],
      ['a chapter without words between two with', [new Map([['sea', 4]]), new Map(), new Map([['sea', 1], ['ship', 2]])]],
      ['no chapters', []],
    ];
    for (const [label, counts] of cases) {
      const { packed, transfer } = packChapterCounts(counts);
      const moved = structuredClone(packed, { transfer });
      assert.equal(packed.pairs.byteLength, 0, `${label}: the buffer moved rather than being copied`);
      assert.deepEqual(unpackChapterCounts(moved).map((chapter) => [...chapter]), counts.map((chapter) => [...chapter]), label);
    }
  });
});
