import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clampPage, fitZoom, fontSizeStep, nextPage, previousPage, zoomPercent, zoomStep } from '../../lib/reader/page-turns.js';

describe('previousPage and nextPage', () => {
  it('step one page, or two in a spread, and never leave the book', () => {
    const cases = [
      // page, total, spread, previous, next
      [1, 5, false, null, 2],
      [2, 5, false, 1, 3],
      [5, 5, false, 4, null],
      [2, 5, true, 1, 4],
      [1, 5, true, null, 3],
      [3, 5, true, 1, 5],
      [4, 5, true, 2, null],
      [5, 5, true, 3, null],
      [1, 1, false, null, null],
    ];
    for (const [page, total, spread, before, after] of cases) {
      const label = `page ${page} of ${total}${spread ? ' in a spread' : ''}`;
      assert.equal(previousPage(page, { spread }), before, `${label}: previous`);
      assert.equal(nextPage(page, total, { spread }), after, `${label}: next`);
    }
  });

  it('clamps a page number into the book', () => {
    for (const [page, total, expected] of [[0, 5, 1], [-3, 5, 1], [9, 5, 5], [3.7, 5, 3], [2, 0, 1]]) {
      assert.equal(clampPage(page, total), expected, `${page} of ${total}`);
    }
  });
});

describe('zoom', () => {
  it('steps by 15 % between 40 % and 300 %, showing whole percentages', () => {
    let zoom = 1;
    const shown = [];
    for (let i = 0; i < 16; i++) {
      zoom = zoomStep(zoom, 1);
      shown.push(zoomPercent(zoom));
    }
    assert.deepEqual(shown.slice(0, 4), ['115%', '130%', '145%', '160%']);
    assert.equal(shown.at(-1), '300%');
    for (let i = 0; i < 30; i++) zoom = zoomStep(zoom, -1);
    assert.equal(zoom, 0.4);
  });

  it('fits a page to the area less a margin, between 40 % and 250 %', () => {
    const cases = [
      [760, 420, 64, 696 / 420],
      [2000, 420, 48, 2.5],
      [100, 420, 64, 0.4],
      [0, 420, 64, null],
      [760, 0, 64, null],
      [undefined, 420, 48, null],
    ];
    for (const [area, page, margin, expected] of cases) assert.equal(fitZoom(area, page, margin), expected, `${area} over ${page}`);
  });

  it('steps the type of text books by one pixel between 11 and 28', () => {
    assert.deepEqual([fontSizeStep(17, 1), fontSizeStep(28, 1), fontSizeStep(11, -1), fontSizeStep(12, -1)], [18, 28, 11, 11]);
  });
});
