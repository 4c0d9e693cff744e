import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { knownStatus, pillText, statusMenuItems, statusToast } from '../../lib/library/read-status.js';

describe('reading status texts', () => {
  it('shows the pill, the toast and the menu for each status', () => {
    const cases = [
      [null, '+ Tag', 'Tag removed'],
      ['want', '\ud83d\udccc To read', 'Tagged: To read'],
      ['reading', '\ud83d\udcd6 Reading', 'Tagged: Reading'],
      ['read', '\u2713 Read', 'Tagged: Read'],
      ['bogus', '+ Tag', 'Tag removed'],
    ];
    for (const [status, pill, toast] of cases) {
      assert.equal(pillText(status), pill);
      assert.equal(statusToast(status), toast);
      assert.equal(knownStatus(status), status === 'bogus' ? null : status);
    }
    assert.deepEqual(statusMenuItems('reading').map(({ text, active }) => [text, active]), [
      ['\u25cb  No tag', false], ['\ud83d\udccc  To read', false], ['\ud83d\udcd6  Reading', true], ['\u2713  Read', false]]);
    assert.equal(statusMenuItems(undefined)[0].active, true);
  });
});
