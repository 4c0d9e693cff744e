import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanTag, labelsFromForm, labelsOverDefaults, marginGroups, mergeAllTags, noteExcerpt, pdfMarginGlyphs,
  shortDate, storedTagList, tagSuggestions, txtMarginGlyph,
} from '../../lib/annotations/notes-model.js';
import { DEFAULT_HL_LABELS } from '../../lib/annotations/highlight-records.js';

describe('tags', () => {
  it('cleans a typed tag to lower-case a-z, 0-9, "-", "_" and "#"', () => {
    const cases = [
      ['Irony!', 'irony'],
      ['metaphor, irony', 'metaphorirony'],
      ['!!!', ''],
      ['  #Key_Idea-2 ', '#key_idea-2'],
      ['Ünïcode', 'ncode'],
      ['x'.repeat(40), 'x'.repeat(30)],
      [undefined, ''],
    ];
    for (const [typed, tag] of cases) assert.equal(cleanTag(typed), tag, JSON.stringify(typed));
  });

  it('reads a stored list that is not an array of texts as empty', () => {
    for (const value of [null, '["a"]', { 0: 'a' }, ['a', 3], ['a', ''], 7]) assert.deepEqual(storedTagList(value), [], JSON.stringify(value));
    assert.deepEqual(storedTagList(['b', 'a']), ['b', 'a']);
  });

  it('makes the master list the union of every highlight\'s tags and the stored list, in code-unit order', () => {
    const highlights = [
      { tags: ['irony', 'b'] },
      { tags: ['Z', 'irony'] },
      { tags: 'not a list' },
      null,
      { tags: [5, 'a'] },
    ];
    assert.deepEqual(mergeAllTags(highlights, ['stale', 'b']), ['Z', 'a', 'b', 'irony', 'stale']);
    assert.deepEqual(mergeAllTags(highlights, { broken: true }), ['Z', 'a', 'b', 'irony']);
  });

  it('suggests at most 8 tags of the master list, never one the target has, matching the query', () => {
    const all = ['a1', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', 'a8', 'a9', 'a10', 'b'];
    assert.deepEqual(tagSuggestions(all, ['a1', 'a3'], ''), ['a2', 'a4', 'a5', 'a6', 'a7', 'a8', 'a9', 'a10']);
    assert.deepEqual(tagSuggestions(all, [], 'A1'), ['a1', 'a10']);
    assert.deepEqual(tagSuggestions(all, undefined, 'zz'), []);
  });
});

describe('colour labels', () => {
  it('lays stored labels of the four colours over the defaults', () => {
    const cases = [
      [{ teal: 'Proof', rose: '' }, { ...DEFAULT_HL_LABELS, teal: 'Proof' }],
      [{ yellow: 7, constructor: 'x', __proto__: { blue: 'inherited' } }, DEFAULT_HL_LABELS],
      [['Proof'], DEFAULT_HL_LABELS],
      [null, DEFAULT_HL_LABELS],
      ['{unreadable', DEFAULT_HL_LABELS],
    ];
    for (const [stored, labels] of cases) assert.deepEqual(labelsOverDefaults(stored), labels, JSON.stringify(stored));
  });

  it('saves the trimmed typed label, or the default for an empty field', () => {
    assert.deepEqual(labelsFromForm({ yellow: '  Claim ', teal: '   ', rose: '', blue: 'Word & <b>' }),
      { yellow: 'Claim', teal: 'Evidence', rose: 'Question', blue: 'Word & <b>' });
  });
});

describe('notes items', () => {
  it('quotes the first 180 characters and marks a cut', () => {
    assert.equal(noteExcerpt('a'.repeat(180)), `\u201c${'a'.repeat(180)}\u201d`);
    assert.equal(noteExcerpt('b'.repeat(200)), `\u201c${'b'.repeat(180)}\u2026\u201d`);
  });

  it('dates by the local day', () => {
    assert.equal(shortDate(new Date(2024, 2, 5, 12).toISOString()), 'Mar 5');
    assert.equal(shortDate('not a time'), '');
  });
});

describe('margin marks', () => {
  const highlights = [
    { id: 1, bookKey: 'k', page: 3, text: 'one', note: '' },
    { id: 2, bookKey: 'k', page: 3, text: 'two', note: 'a note' },
    { id: 3, bookKey: 'other', page: 3, text: 'other book' },
    { id: 4, bookKey: 'k', page: 9, text: 'nine' },
    { id: 5, bookKey: 'k', page: 'x', text: 'no page' },
  ];
  const bookmarks = [
    { id: 6, bookKey: 'k', page: 3, label: 'first' },
    { id: 7, bookKey: 'k', page: 3, label: 'second' },
    { id: 8, bookKey: 'k', page: 12 },
    { id: 9, bookKey: 'other', page: 20 },
  ];

  it('groups the open book\'s highlights, notes and first bookmark by page', () => {
    const groups = marginGroups(highlights, bookmarks, 'k');
    assert.deepEqual([...groups.keys()].sort((a, b) => a - b), [3, 9, 12]);
    const page3 = groups.get(3);
    assert.deepEqual(page3.highlights.map((h) => h.id), [1, 2]);
    assert.deepEqual(page3.notes.map((h) => h.id), [2]);
    assert.equal(page3.bookmark.id, 6);
  });

  it('stacks a PDF page\'s glyphs at 8, 20 and 32 px with their titles', () => {
    const groups = marginGroups(highlights, bookmarks, 'k');
    assert.deepEqual(pdfMarginGlyphs(groups.get(3)), [
      { glyph: '\u25cf', kind: 'hl', title: '2 highlights', top: 8 },
      { glyph: '\u270e', kind: 'note', title: '1 note', top: 20 },
      { glyph: '\u2756', kind: 'bm', title: 'Bookmark', top: 32 },
    ]);
    assert.deepEqual(pdfMarginGlyphs(groups.get(12)), [{ glyph: '\u2756', kind: 'bm', title: 'Bookmark', top: 8 }]);
    assert.deepEqual(pdfMarginGlyphs(groups.get(9)), [{ glyph: '\u25cf', kind: 'hl', title: '1 highlight', top: 8 }]);
  });

  it('places a text page\'s glyph at (page - 1) / pages, the bookmark before the note before the highlight', () => {
    const groups = marginGroups(highlights, bookmarks, 'k');
    assert.deepEqual(txtMarginGlyph(3, groups.get(3), 40), { glyph: '\u2756', title: 'p.3', topPercent: 5 });
    assert.deepEqual(txtMarginGlyph(9, groups.get(9), 40), { glyph: '\u25cf', title: 'p.9', topPercent: 20 });
    const noted = { highlights: [{}], notes: [{}], bookmark: null };
    assert.equal(txtMarginGlyph(1, noted, 4).glyph, '\u270e');
    assert.equal(txtMarginGlyph(1, noted, 4).topPercent, 0);
  });
});
