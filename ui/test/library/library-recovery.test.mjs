import assert from 'node:assert/strict';
import { test } from 'node:test';

import { recoveryNotice } from '../../lib/library/library-recovery.js';

test('the notice counts the rows read back and the books attached again', () => {
  const cases = [
    [{ keptAs: 'orvel.db.damaged-20261218T040000Z', recoveredRows: { library: 3 }, reattachedBooks: ['a_pdf_1'] }, 'The library file was damaged. 4 books were recovered; the damaged file was kept as orvel.db.damaged-20261218T040000Z'],
    [{ keptAs: 'orvel.db.damaged-x', recoveredRows: { library: 1 } }, 'The library file was damaged. 1 book was recovered; the damaged file was kept as orvel.db.damaged-x'],
    [{ keptAs: 'orvel.db.damaged-x', recoveredRows: {}, reattachedBooks: 'not a list' }, 'The library file was damaged. 0 books were recovered; the damaged file was kept as orvel.db.damaged-x'],
  ];
  for (const [report, message] of cases) assert.equal(recoveryNotice(report).message, message);
});

test('the stored files without a record are listed, and no report gives no notice', () => {
  const notice = recoveryNotice({ keptAs: 'k', folder: '/d', booksFolder: '/d/books', booksNotInLibrary: ['Odd Name.pdf', 7] });
  assert.deepEqual(notice.booksNotInLibrary, ['Odd Name.pdf']);
  assert.equal(notice.booksFolder, '/d/books');
  assert.equal(recoveryNotice(null), null);
});
