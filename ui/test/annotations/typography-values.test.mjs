import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { numberSettingChange } from '../../lib/annotations/typography-values.js';
import { cleanFontFamily, cleanTheme } from '../../lib/chrome/typography.js';

describe('typography values from a setter', () => {
  it('clamps numbers, shows and stores them, and ignores what holds no number', () => {
    const cases = [
      ['lineHeight', '2', { value: 2, stored: '2', label: '2.0' }],
      ['lineHeight', 1.7, { value: 1.7, stored: '1.7', label: '1.7' }],
      ['lineHeight', '9', { value: 2.2, stored: '2.2', label: '2.2' }],
      ['fontSize', '18', { value: 18, stored: '18', label: '18px' }],
      ['fontSize', 4, { value: 11, stored: '11', label: '11px' }],
      ['fontSize', 99, { value: 28, stored: '28', label: '28px' }],
      ['maxWidth', '700', { value: 700, stored: '700', label: '700px' }],
      ['maxWidth', 10000, { value: 900, stored: '900', label: '900px' }],
      ['fontSize', 'large', null],
      ['fontSize', Number.NaN, null],
      ['fontSize', Infinity, null],
      ['fontSize', null, null],
      ['fontSize', { valueOf: () => 18 }, null],
      ['letterSpacing', '2', null],
    ];
    for (const [name, value, expected] of cases) {
      assert.deepEqual(numberSettingChange(name, value), expected, `${name} ${String(value)}`);
    }
  });

  it('keeps families and themes to the ones offered', () => {
    assert.deepEqual(['Georgia', 'IBM Plex Sans', 'Comic Sans', '', undefined, 'constructor'].map(cleanFontFamily),
      ['Georgia', 'IBM Plex Sans', 'Lora', 'Lora', 'Lora', 'Lora']);
    assert.deepEqual(['dark', 'sepia', 'neon', 'toString', null].map(cleanTheme), ['dark', 'sepia', 'light', 'light', 'light']);
  });
});
