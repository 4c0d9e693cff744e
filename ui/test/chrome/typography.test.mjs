import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readPersisted, themeAttribute } from '../../lib/chrome/typography.js';

const storage = (values) => (key) => (key in values ? values[key] : null);

describe('reading the persisted annotations and view settings', () => {
  it('answers nothing for missing and empty keys, so the defaults stay', () => {
    assert.deepEqual(readPersisted(storage({})), {});
    assert.deepEqual(readPersisted(storage({
      orvel_highlights: '', orvel_bookmarks: '', orvel_font_size: '', orvel_font_family: '',
      orvel_line_height: '', orvel_max_width: '', orvel_theme: '',
    })), {});
  });

  it('takes valid stored values as they are', () => {
    const highlight = { id: 1700000000000, bookKey: 'abc', text: 'a line', color: 'teal', page: 3 };
    const bookmark = { id: 5, bookKey: 'abc', label: 'Page 3', page: 3 };
    assert.deepEqual(readPersisted(storage({
      orvel_highlights: JSON.stringify([highlight]),
      orvel_bookmarks: JSON.stringify([bookmark]),
      orvel_font_size: '18',
      orvel_font_family: 'IBM Plex Sans',
      orvel_line_height: '2',
      orvel_max_width: '700',
      orvel_theme: 'dark',
    })), {
      highlights: [highlight], bookmarks: [bookmark], fontSize: 18, fontFamily: 'IBM Plex Sans',
      lineHeight: 2, maxWidth: 700, theme: 'dark',
    });
  });

  it('clamps numbers to the ranges of the typography and ignores texts without a number', () => {
    const cases = [
      ['orvel_font_size', '18px', 'fontSize', 18],
      ['orvel_font_size', '4', 'fontSize', 11],
      ['orvel_font_size', '400', 'fontSize', 28],
      ['orvel_font_size', '-3', 'fontSize', 11],
      ['orvel_font_size', 'large', 'fontSize', undefined],
      ['orvel_font_size', 'Infinity', 'fontSize', undefined],
      ['orvel_font_size', 'NaN', 'fontSize', undefined],
      ['orvel_line_height', '1.0', 'lineHeight', 1.3],
      ['orvel_line_height', '9', 'lineHeight', 2.2],
      ['orvel_line_height', '1.85', 'lineHeight', 1.85],
      ['orvel_max_width', '100', 'maxWidth', 480],
      ['orvel_max_width', '5000', 'maxWidth', 900],
      ['orvel_max_width', ' 640 ', 'maxWidth', 640],
    ];
    for (const [key, text, field, expected] of cases) {
      assert.equal(readPersisted(storage({ [key]: text }))[field], expected, `${key} = ${JSON.stringify(text)}`);
    }
  });

  it('answers the default for an unknown theme or font family', () => {
    const cases = [
      ['orvel_theme', 'light', 'theme', 'light'],
      ['orvel_theme', 'sepia', 'theme', 'sepia'],
      ['orvel_theme', 'Dark', 'theme', 'light'],
      ['orvel_theme', 'solarized', 'theme', 'light'],
      ['orvel_theme', '"><script>', 'theme', 'light'],
      ['orvel_font_family', 'Georgia', 'fontFamily', 'Georgia'],
      ['orvel_font_family', 'monospace', 'fontFamily', 'monospace'],
      ['orvel_font_family', 'Comic Sans', 'fontFamily', 'Lora'],
      ['orvel_font_family', "Lora'; }", 'fontFamily', 'Lora'],
    ];
    for (const [key, text, field, expected] of cases) {
      assert.equal(readPersisted(storage({ [key]: text }))[field], expected, `${key} = ${JSON.stringify(text)}`);
    }
  });

  it('keeps the defaults for lists that are not JSON arrays and drops entries that are not records', () => {
    const cases = [
      ['not json', undefined],
      ['{"id":1}', undefined],
      ['null', undefined],
      ['"text"', undefined],
      ['[]', []],
      ['[{"id":1},null,7,"x",[1],{"id":2}]', [{ id: 1 }, { id: 2 }]],
    ];
    for (const [text, expected] of cases) {
      const found = readPersisted(storage({ orvel_highlights: text, orvel_bookmarks: text }));
      assert.deepEqual(found.highlights, expected, text);
      assert.deepEqual(found.bookmarks, expected, text);
    }
  });

  it('reads each key in its own guard: a failing read spoils no other', () => {
    const found = readPersisted((key) => {
      if (key === 'orvel_highlights' || key === 'orvel_font_size') throw new Error('storage unavailable');
      return { orvel_bookmarks: '[{"id":9}]', orvel_theme: 'sepia', orvel_max_width: '600' }[key] ?? null;
    });
    assert.deepEqual(found, { bookmarks: [{ id: 9 }], maxWidth: 600, theme: 'sepia' });
  });

  it('marks the light theme by an empty attribute and the others by their names', () => {
    assert.deepEqual(['light', 'sepia', 'dark'].map(themeAttribute), ['', 'sepia', 'dark']);
  });
});
