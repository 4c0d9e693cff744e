import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LIBRARY_COLUMNS, PUT_SQL, modifiedAtAfter, recordToRow, rowToRecord, updateStatement } from '../../lib/library/library-record.js';

// The columns of table library, in the order its migrations make them.
const TABLE_COLUMNS = [
  'id', 'name', 'title', 'author', 'file_type', 'size', 'added_at', 'last_opened', 'last_page', 'total_pages',
  'word_count', 'cover', 'folder', 'subjects', 'content_hash', 'needs_reopen', 'disk_stored', 'from_orvl',
  'orvl_source', 'gut_id', 'read_status', 'custom_cover', 'modified_at',
];

const FULL_RECORD = {
  id: 'the_lantern_road_epub_51234',
  name: 'The Lantern Road.epub',
  title: 'The Lantern Road',
  author: 'M. Quill',
  fileType: 'epub',
  size: 51234,
  addedAt: 1_700_000_000_000,
  lastOpened: 1_700_000_500_000,
  lastPage: 12,
  totalPages: 40,
  wordCount: 9876,
  cover: 'data:image/jpeg;base64,AAAA',
  folder: 'Novels',
  subjects: ['Travel', 'Sea'],
  contentHash: '0123456789abcdef',
  needsReopen: false,
  _diskStored: true,
  _fromOrvl: true,
  _orvlSource: 'Shared copy',
  gutId: 1342,
  readStatus: 'reading',
  customCover: 'data:image/png;base64,BBBB',
  modifiedAt: 1_700_000_400_000,
};

// A row as the database answers it: an object keyed by column name.
function asRow(values) {
  return Object.fromEntries(TABLE_COLUMNS.map((column, i) => [column, values[i]]));
}

describe('the library record and its row', () => {
  it('writes the 23 columns of the table, in table order, each through one placeholder', () => {
    assert.deepEqual(LIBRARY_COLUMNS.map((c) => c.column), TABLE_COLUMNS);
    assert.equal(PUT_SQL, `INSERT OR REPLACE INTO library (${TABLE_COLUMNS.join(', ')}) VALUES (${TABLE_COLUMNS.map(() => '?').join(', ')})`);
    assert.equal(recordToRow(FULL_RECORD).length, 23);
  });

  it('reads back every field of a full record as it was written', () => {
    assert.deepEqual(rowToRecord(asRow(recordToRow(FULL_RECORD))), FULL_RECORD);
  });

  it('stores empty and absent values as the table expects them', () => {
    const row = asRow(recordToRow({ id: 'a_pdf_1', name: 'a.pdf', title: '', gutId: 0, lastPage: 0, readStatus: '', customCover: '' }));
    assert.deepEqual(row, {
      id: 'a_pdf_1', name: 'a.pdf', title: null, author: null, file_type: null, size: 0, added_at: 0, last_opened: 0,
      last_page: 1, total_pages: 0, word_count: 0, cover: null, folder: null, subjects: '[]', content_hash: null,
      needs_reopen: 0, disk_stored: 0, from_orvl: 0, orvl_source: null, gut_id: null, read_status: null, custom_cover: null,
      modified_at: 0,
    });
  });

  it('reads a row that another writer left sparse', () => {
    const record = rowToRecord({
      id: 'x_1', name: 'x', title: null, size: null, last_page: 0, total_pages: null, subjects: '',
      needs_reopen: null, disk_stored: 2, from_orvl: 0, read_status: '', custom_cover: '',
    });
    assert.equal(record.size, 0);
    assert.equal(record.lastPage, 1);
    assert.equal(record.totalPages, 0);
    assert.deepEqual(record.subjects, []);
    assert.deepEqual([record.needsReopen, record._diskStored, record._fromOrvl], [false, true, false]);
    assert.equal(record.readStatus, null);
    assert.equal(record.customCover, null);
    assert.equal(record.gutId, null);
  });

  it('reads unreadable subjects as an empty list', () => {
    for (const text of ['not json', '{"a":1}', '"Travel"', '[', 'null']) {
      assert.deepEqual(rowToRecord({ id: 'x_1', name: 'x', subjects: text }).subjects, [], text);
    }
  });
});

describe('updateStatement', () => {
  it('writes only the fields it is given, with the id last', () => {
    assert.deepEqual(updateStatement('a_pdf_1', { lastPage: 7, lastOpened: 99, contentHash: 'ffff' }), {
      query: 'UPDATE library SET last_page = ?, last_opened = ?, content_hash = ? WHERE id = ?',
      values: [7, 99, 'ffff', 'a_pdf_1'],
    });
  });

  it('stores each value as a whole-record write would', () => {
    assert.deepEqual(updateStatement('x_1', { subjects: ['A'], readStatus: '', _diskStored: true, lastPage: 0 }).values, ['["A"]', null, 1, 1, 'x_1']);
  });

  it('has nothing to write for no fields', () => {
    assert.equal(updateStatement('x_1', {}), null);
  });

  it('refuses a field the record does not have, and the id', () => {
    assert.throws(() => updateStatement('x_1', { 'title = title; DROP TABLE library; --': 1 }), /no changeable field/);
    assert.throws(() => updateStatement('x_1', { id: 'y_2' }), /no changeable field "id"/);
  });
});

describe('dating a change of a record\'s own fields', () => {
  const NOW = 5_000;
  const current = { id: 'a_1', title: 'T', folder: null, subjects: ['A'], readStatus: null, lastPage: 3, modifiedAt: 1_000 };
  // next: what is written over `current` (null: a new record); the change time it leaves.
  const cases = [
    ['a renamed title is dated now', current, { ...current, title: 'New' }, NOW],
    ['each own field dates the change', current, { folder: 'F' }, NOW],
    ['a reading status', current, { readStatus: 'read' }, NOW],
    ['subjects compared as lists', current, { subjects: ['A', 'B'] }, NOW],
    ['the same subjects are no change', current, { subjects: ['A'] }, 1_000],
    ['an empty text and none are the same', current, { folder: '' }, 1_000],
    ['a storage mode', current, { needsReopen: true, _diskStored: false }, NOW],
    ['progress alone keeps the time', current, { lastPage: 9, lastOpened: 4_000, totalPages: 20 }, 1_000],
    ['a later time brought by the write is kept', current, { ...current, title: 'There', modifiedAt: 2_000 }, 2_000],
    ['an earlier time brought by the write is not', current, { ...current, title: 'There', modifiedAt: 900 }, NOW],
    ['a clock behind the stored time still moves it forward', { ...current, modifiedAt: 9_000 }, { title: 'New' }, 9_001],
    ['a record from before the column changed now', { ...current, modifiedAt: 0 }, { title: 'New' }, NOW],
    ['a new record made here is dated now', null, { id: 'a_1', title: 'T' }, NOW],
    ['a new record keeps the time it brings, 0 included', null, { id: 'a_1', modifiedAt: 0 }, 0],
  ];
  for (const [name, before, next, expected] of cases) {
    it(name, () => assert.equal(modifiedAtAfter(before, next, NOW), expected));
  }
});
