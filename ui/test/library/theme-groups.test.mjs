import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { THEME_FOLDER_CLASS, assignBookTheme, folderClass, parseFolderList } from '../../lib/library/theme-groups.js';

// A few themes of the engine's table, in its order, as an object of name to seed words.
const SEEDS = {
  'Power & Authority': ['power', 'king', 'queen', 'throne'],
  'Love & Desire': ['love', 'heart', 'kiss'],
  'War & Conflict': ['war', 'battle', 'soldier'],
};

describe('the automatic theme group', () => {
  it('finds seed words among the tokens of the title and file name', () => {
    const cases = [
      [{ title: 'War and Peace', name: 'war_and_peace.epub', fileType: 'epub' }, 'War & Conflict'],
      [{ title: 'The King in Love', name: 'k.pdf', fileType: 'pdf' }, 'Power & Authority'],
      [{ title: 'Love, love and a kiss at war', name: 'x.txt', fileType: 'txt' }, 'Love & Desire'],
      [{ title: 'BATTLE-SOLDIER', name: '', fileType: 'txt' }, 'War & Conflict'],
    ];
    for (const [record, expected] of cases) assert.equal(assignBookTheme(record, SEEDS), expected, record.title);
  });

  it('falls back by file type when no seed word occurs, or when there is no table yet', () => {
    const cases = [
      [{ title: 'Quarterly report', name: 'q3.pdf', fileType: 'pdf' }, 'Documents & Research'],
      [{ title: 'A tale', name: 'tale.epub', fileType: 'epub' }, 'Fiction & Literature'],
      [{ title: 'Notes', name: 'notes.txt', fileType: 'txt' }, 'Uncategorised'],
      [{ title: null, name: null }, 'Uncategorised'],
      [{ title: 'Warfare and lovely kings', name: 'w.docx', fileType: 'docx' }, 'Uncategorised'],
    ];
    for (const [record, expected] of cases) assert.equal(assignBookTheme(record, SEEDS), expected, record.title);
    assert.equal(assignBookTheme({ title: 'War', fileType: 'pdf' }, undefined), 'Documents & Research');
  });

  it('reads the table as an object, a list of pairs or a list of records, the earlier theme winning a tie', () => {
    const record = { title: 'A king and his love', name: 'b.epub', fileType: 'epub' };
    const forms = [SEEDS, Object.entries(SEEDS), Object.entries(SEEDS).map(([theme, seeds]) => ({ theme, seeds }))];
    for (const form of forms) assert.equal(assignBookTheme(record, form), 'Power & Authority');
  });
});

describe('folders and section colours', () => {
  it('reads a missing, broken or foreign folder list as empty, keeping only names', () => {
    const cases = [[null, []], ['', []], ['{', []], ['{"a":1}', []], ['["Later",3,null,"","Sea"]', ['Later', 'Sea']]];
    for (const [text, expected] of cases) assert.deepEqual(parseFolderList(text), expected, String(text));
  });

  it('colours theme groups by the table and every other name as "other"', () => {
    assert.equal(Object.keys(THEME_FOLDER_CLASS).length, 14);
    assert.deepEqual(['War & Conflict', 'Knowledge & Truth', 'Technology & Progress', 'Later', 'Uncategorised', 'constructor'].map(folderClass),
      ['lib-folder-war', 'lib-folder-death', 'lib-folder-other', 'lib-folder-other', 'lib-folder-other', 'lib-folder-other']);
  });
});
