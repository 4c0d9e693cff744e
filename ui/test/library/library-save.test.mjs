import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LOCATION_SAVED, isStorageFullError, savedMessage, savedRecord, storageFlags } from '../../lib/library/library-save.js';

const cleanName = (name) => `clean(${name})`;
const FILE = { name: 'lantern-road.pdf', size: 4096 };
const BOOK = { title: 'The Lantern Road', fileType: 'pdf', currentPage: 5, totalPages: 12, wordCount: 3000, contentHash: 'aaaaaaaaaaaaaaaa', orvlSource: null };

describe('savedRecord', () => {
  it('makes a new record from the open book', () => {
    const record = savedRecord({ id: 'lantern_road_pdf_4096', existing: null, file: FILE, book: BOOK, cover: 'data:image/jpeg;base64,C', now: 1000, cleanName });
    assert.deepEqual(record, {
      id: 'lantern_road_pdf_4096', name: 'lantern-road.pdf', title: 'The Lantern Road', author: null, fileType: 'pdf', size: 4096,
      addedAt: 1000, lastOpened: 1000, lastPage: 5, totalPages: 12, wordCount: 3000, cover: 'data:image/jpeg;base64,C',
      folder: null, subjects: [], contentHash: 'aaaaaaaaaaaaaaaa', needsReopen: false, _diskStored: false, _fromOrvl: false,
      _orvlSource: null, gutId: null, readStatus: null, customCover: null,
    });
  });

  it('keeps what the user filed the record under, its catalogue data, cover and first save time', () => {
    const existing = {
      id: 'road_pdf_4096', name: 'road.pdf', title: 'Old', author: 'M. Quill', addedAt: 10, cover: 'data:old', folder: 'Novels',
      subjects: ['Sea'], readStatus: 'read', customCover: 'data:mine', gutId: 77, contentHash: 'bbbbbbbbbbbbbbbb',
      _fromOrvl: true, _orvlSource: 'Shared copy',
    };
    const record = savedRecord({ id: existing.id, existing, file: FILE, book: { ...BOOK, contentHash: null }, cover: 'data:new', now: 2000, cleanName });
    assert.deepEqual(
      [record.folder, record.subjects, record.readStatus, record.customCover, record.gutId, record.author, record.addedAt, record.cover],
      ['Novels', ['Sea'], 'read', 'data:mine', 77, 'M. Quill', 10, 'data:old']);
    assert.deepEqual([record.name, record.title, record.lastOpened, record.contentHash], ['lantern-road.pdf', 'The Lantern Road', 2000, 'bbbbbbbbbbbbbbbb']);
    assert.deepEqual([record._fromOrvl, record._orvlSource], [true, 'Shared copy']);
  });

  it('takes the author the book names when the record has none, and keeps one it has', () => {
    const book = { ...BOOK, author: 'L. Carroll' };
    assert.equal(savedRecord({ id: 'x_1', existing: null, file: FILE, book, cover: null, now: 1, cleanName }).author, 'L. Carroll');
    assert.equal(savedRecord({ id: 'x_1', existing: { author: 'M. Quill' }, file: FILE, book, cover: null, now: 1, cleanName }).author, 'M. Quill');
  });

  it('falls back to the file\u2019s clean name, page 1 and no cover', () => {
    const record = savedRecord({ id: 'x_1', existing: null, file: FILE, book: { fileType: 'txt' }, cover: null, now: 1, cleanName });
    assert.deepEqual([record.title, record.lastPage, record.totalPages, record.wordCount, record.cover], ['clean(lantern-road.pdf)', 1, 0, 0, null]);
  });

  it('marks a book from a bundle with the bundle\u2019s title', () => {
    const record = savedRecord({ id: 'x_1', existing: null, file: FILE, book: { ...BOOK, orvlSource: 'From Ann' }, cover: null, now: 1, cleanName });
    assert.deepEqual([record._fromOrvl, record._orvlSource], [true, 'From Ann']);
  });
});

describe('storageFlags', () => {
  const stored = { needsReopen: false, _diskStored: true };
  const locationOnly = { needsReopen: true, _diskStored: false };
  const cases = [
    ['locate', 'any record', { _diskStored: true }, false, locationOnly],
    ['local', 'bytes just written', null, true, stored],
    ['local', 'no bytes written, a file stored earlier', { _diskStored: true }, false, stored],
    ['local', 'no bytes written and none stored before', { _diskStored: false }, false, locationOnly],
    ['local', 'no bytes written and no record', null, false, locationOnly],
  ];
  for (const [mode, what, existing, wrote, expected] of cases) {
    it(`mode ${mode}, ${what}`, () => assert.deepEqual(storageFlags({ mode, existing, wrote }), expected));
  }
});

describe('savedMessage', () => {
  const storedRecord = { _diskStored: true, needsReopen: false };
  const locationRecord = { _diskStored: false, needsReopen: true };
  const cases = [
    ['a stored book', 'local', storedRecord, null, 'Saved to browser ✓'],
    ['a location saved on request', 'locate', locationRecord, null, LOCATION_SAVED],
    ['a book whose bytes the host refused', 'local', locationRecord, 'No space left on device', 'Location saved to library — the file could not be stored: No space left on device'],
    ['a book without bytes', 'local', locationRecord, null, 'Location saved to library — the file was not available to store'],
  ];
  for (const [what, mode, record, fileFailure, expected] of cases) {
    it(`tells of ${what}`, () => {
      const successText = mode === 'local' ? 'Saved to browser ✓' : LOCATION_SAVED;
      assert.equal(savedMessage({ mode, record, successText, fileFailure }), expected);
    });
  }

  it('never says a book without stored bytes was saved to the browser', () => {
    for (const fileFailure of [null, 'disk error']) {
      assert.doesNotMatch(savedMessage({ mode: 'local', record: locationRecord, successText: 'Saved to browser ✓', fileFailure }), /browser/);
    }
  });
});

describe('isStorageFullError', () => {
  const cases = [
    [{ name: 'QuotaExceededError', message: 'The quota has been exceeded.' }, true],
    [{ code: 22 }, true],
    ['No space left on device', true],
    ['database or disk is full', true],
    ['UNIQUE constraint failed: library.id', false],
    [new Error('NOT NULL constraint failed: library.name'), false],
    [null, false],
  ];
  for (const [failure, expected] of cases) {
    it(`${expected ? 'counts' : 'does not count'} ${JSON.stringify(failure?.message ?? failure)}`, () => assert.equal(isStorageFullError(failure), expected));
  }
});
