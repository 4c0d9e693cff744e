import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { COVER_PALETTES, coverFit, hashCode, paletteFor, titleBaselines, wrapTitle } from '../../lib/library/color-cover.js';

describe('the generated cover\u2019s colours', () => {
  it('hashes texts as 31 × h + c over UTF-16 units, wrapped to 32 bits, made non-negative', () => {
    const cases = [['', 0], ['a', 97], ['abc', 96354], ['polygenelubricants', 2147483648], ['📕', 0xd83d * 31 + 0xdcd5]];
    for (const [text, expected] of cases) assert.equal(hashCode(text), expected, JSON.stringify(text));
  });

  it('chooses the colour set by the id, else the name, else the first set', () => {
    assert.equal(paletteFor({ id: 'abc', name: 'zzz' }), COVER_PALETTES[6]);
    assert.equal(paletteFor({ id: '', name: 'abc' }), COVER_PALETTES[6]);
    assert.equal(paletteFor({ id: '', name: '' }), COVER_PALETTES[0]);
    assert.equal(paletteFor({}), COVER_PALETTES[0]);
  });

  it('usually gives ids that differ only in letter case different colours', () => {
    const pairs = ['abc', 'lantern', 'my_book_pdf_1234', 'road', 'xyz_epub_9'];
    const differing = pairs.filter((id) => paletteFor({ id }) !== paletteFor({ id: id.toUpperCase() }));
    assert.ok(differing.length >= 3, `only ${differing.length} of ${pairs.length} differ`);
  });
});

describe('the generated cover\u2019s title', () => {
  // Seven pixels a character, as a plain stand-in for the canvas's measure.
  const measure = (text) => text.length * 7;

  it('puts words on a line while it stays within 155 pixels', () => {
    assert.deepEqual(wrapTitle('THE LANTERN ROAD AND OTHER STORIES', measure), ['THE LANTERN ROAD AND', 'OTHER STORIES']);
  });

  it('leaves one very long word alone on its line, overrunning the width', () => {
    assert.deepEqual(wrapTitle('A SUPERCALIFRAGILISTICEXPIALIDOCIOUS TALE', measure), ['A', 'SUPERCALIFRAGILISTICEXPIALIDOCIOUS', 'TALE']);
  });

  it('starts a short title lower and a long one never above y = 40, with at most seven lines', () => {
    assert.deepEqual(titleBaselines(1), [84]);
    assert.deepEqual(titleBaselines(3), [52, 72, 92]);
    assert.deepEqual(titleBaselines(10), [40, 60, 80, 100, 120, 140, 160]);
    assert.deepEqual(titleBaselines(0), []);
  });
});

describe('coverFit', () => {
  it('centres a landscape page on the portrait cover and cuts it at left and right', () => {
    assert.deepEqual(coverFit(400, 280), { x: -100, y: 0, width: 400, height: 280 });
    // A 400 × 300 picture is drawn 373⅓ × 280: its middle 214 × 300 shows.
    const fit = coverFit(400, 300);
    assert.equal(Math.round(fit.width), 373);
    assert.equal(fit.height, 280);
    assert.equal(Math.round(200 / (fit.width / 400)), 214);
    assert.equal(fit.x, (200 - fit.width) / 2);
  });

  it('fills the cover with a tall image, cutting top and bottom', () => {
    assert.deepEqual(coverFit(100, 280), { x: 0, y: -140, width: 200, height: 560 });
  });
});
