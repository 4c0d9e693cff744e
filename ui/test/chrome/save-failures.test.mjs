import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { STORAGE_FULL_REASON, createSaveReporter } from '../../lib/chrome/save-failures.js';

describe('telling that a save failed', () => {
  it('tells once per kind until a write of that kind succeeds again', () => {
    const told = [];
    const reporter = createSaveReporter((text) => told.push(text), (failure) => failure.message);
    const overflow = new RangeError('Maximum call stack size exceeded.');
    reporter.failed('highlights', overflow);
    reporter.failed('highlights', overflow);
    reporter.failed('bookmarks', Object.assign(new Error('full'), { name: 'QuotaExceededError' }));
    reporter.succeeded('bookmarks');
    reporter.failed('highlights', overflow);
    reporter.succeeded('highlights');
    reporter.failed('highlights', new Error('again'));
    assert.deepEqual(told, [
      'Could not save your highlights: Maximum call stack size exceeded.',
      `Could not save your bookmarks: ${STORAGE_FULL_REASON}`,
      'Could not save your highlights: again',
    ]);
  });
});
