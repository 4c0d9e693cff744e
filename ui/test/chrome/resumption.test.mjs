import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { resumptionCandidate, resumptionSub, resumptionTitle } from '../../lib/chrome/resumption.js';

const NOW = 10_000_000;

describe('resumption card', () => {
  it('offers the latest book read past page 1, not one opened under a minute ago', () => {
    const older = { id: 'o', lastPage: 5, totalPages: 10, lastOpened: NOW - 86_400_000 };
    assert.equal(resumptionCandidate([], NOW), null);
    assert.equal(resumptionCandidate([{ lastPage: 1, totalPages: 9, lastOpened: NOW - 90_000 }], NOW), null);
    assert.equal(resumptionCandidate([older, { lastPage: 3, totalPages: 0, lastOpened: NOW }], NOW), older);
    assert.equal(resumptionCandidate([older, { lastPage: 3, totalPages: 4, lastOpened: NOW - 30_000 }], NOW), null);
  });

  it('cuts a long title and writes the line', () => {
    assert.equal(resumptionTitle({ title: 'x'.repeat(40) }), `${'x'.repeat(30)}…`);
    assert.equal(resumptionTitle({ title: 'x'.repeat(32) }), 'x'.repeat(32));
    assert.equal(resumptionSub({ lastPage: 42, totalPages: 300 }, '2d ago'), 'p.42/300 · 14% · 2d ago');
  });
});
