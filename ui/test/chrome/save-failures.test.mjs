import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { NO_SPACE_REASON, STORAGE_FULL_REASON, createSaveReporter, saveKindOfKey } from '../../lib/chrome/save-failures.js';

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

  it('counts a kind as saved only once every failing write of it, local or stored, has succeeded', () => {
    const told = [];
    const reporter = createSaveReporter((text) => told.push(text), String);
    const full = 'cannot save [path] (write): No space left on device (os error 28)';
    const answer = reporter.failed('highlights', full, 'store:orvel_highlights');
    assert.equal(answer, `Could not save your highlights: ${NO_SPACE_REASON}`);
    // Local storage takes the list; the store file still cannot be written.
    reporter.succeeded('highlights', 'local:orvel_highlights');
    assert.equal(reporter.failed('highlights', full, 'store:orvel_highlights'), answer, 'answered, not told again');
    reporter.succeeded('highlights', 'store:orvel_highlights');
    reporter.failed('highlights', 'permission denied', 'store:orvel_highlights');
    assert.deepEqual(told, [answer, 'Could not save your highlights: permission denied']);
  });

  it('gives each settings key the kind of its records', () => {
    const kinds = ['orvel_highlights', 'orvel_bookmarks', 'orvel_all_tags', 'orvel_theme', 'orvel_session_1'].map(saveKindOfKey);
    assert.deepEqual(kinds, ['highlights', 'bookmarks', 'tags', 'settings', 'settings']);
  });
});
