import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { HL_STYLES, buildMarkCSS, parseHlStyle } from '../../lib/annotations/mark-css.js';

describe('the inline style of a highlight mark', () => {
  it('draws each style on text pages and PDF layers', () => {
    const cases = [
      ['fill', 'yellow', 'background:rgba(240,208,128,0.35);border-bottom:1px solid #b8860b;border-radius:2px;padding:0 1px;cursor:pointer'],
      ['line', 'teal', 'background:transparent;border-bottom:2px solid #2a7d6f;border-radius:2px;padding:0 1px;cursor:pointer'],
      ['over', 'rose', 'background:transparent;border-top:2px solid #9b3a4a;border-radius:2px;padding:0 1px;cursor:pointer'],
      ['box', 'blue', 'background:transparent;outline:1.5px solid #2a5a8f;outline-offset:1px;border-radius:2px;padding:0 1px;cursor:pointer'],
    ];
    assert.deepEqual(cases.map(([style]) => style), [...HL_STYLES]);
    for (const [style, color, expected] of cases) assert.equal(buildMarkCSS(color, false, style), expected, style);
  });

  it('marks every declaration important inside an EPUB, with the stronger EPUB fill', () => {
    assert.equal(
      buildMarkCSS('teal', true, 'fill'),
      'background:rgba(126,205,192,0.5) !important;border-bottom:1px solid #2a7d6f !important;border-radius:2px !important;padding:0 1px !important;cursor:pointer !important',
    );
    assert.equal(
      buildMarkCSS('blue', true, 'box'),
      'background:transparent !important;outline:1.5px solid #2a5a8f !important;outline-offset:1px !important;border-radius:2px !important;padding:0 1px !important;cursor:pointer !important',
    );
  });

  it('paints an unknown colour as yellow and an unknown style as fill', () => {
    assert.equal(buildMarkCSS('purple', false, 'fill'), buildMarkCSS('yellow', false, 'fill'));
    assert.equal(buildMarkCSS(undefined, true, 'line'), buildMarkCSS('yellow', true, 'line'));
    assert.equal(buildMarkCSS('rose', false, 'dotted'), buildMarkCSS('rose', false, 'fill'));
  });

  it('reads a stored style that is missing or not one of the four as fill', () => {
    for (const [stored, expected] of [['box', 'box'], ['over', 'over'], ['dotted', 'fill'], [null, 'fill'], ['', 'fill'], ['Fill', 'fill']]) {
      assert.equal(parseHlStyle(stored), expected, String(stored));
    }
  });
});
