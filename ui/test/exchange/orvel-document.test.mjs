import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  ORVEL_FORMAT_VERSION, assembleOrvelBackup, backupFileName, exportedText, isOrvelBackup, newerVersionText, restoredStatus,
} from '../../lib/exchange/orvel-document.js';
import { currentAnnotations } from '../../lib/exchange/orvel-merge.js';
import { createWorld, libraryRecord } from './backup-world.mjs';

const CLOCK = new Date('2026-03-04T23:59:58.123Z');

function build(world, records, extra = {}) {
  return assembleOrvelBackup({
    records,
    highlights: currentAnnotations(world.io.getItem, 'orvel_highlights', world.state.highlights),
    bookmarks: currentAnnotations(world.io.getItem, 'orvel_bookmarks', world.state.bookmarks),
    hlLabels: {},
    allTags: [],
    readingList: [],
    getItem: world.io.getItem,
    folders: [],
    subjects: [],
    texts: new Map(),
    now: CLOCK,
    ...extra,
  });
}

describe('the backup document', () => {
  it('holds its keys, its book entries and its settings in their order', () => {
    const record = libraryRecord('a_pdf_100', { author: 'A. Writer', customCover: 'data:image/png;base64,x', gutId: 7, _diskStored: true, _fromOrvl: true, _orvlSource: 's', folder: 'Work' });
    const doc = build(createWorld(), [record], { texts: new Map([['a_pdf_100', 'text'], ['gone_1', 'other']]) });
    assert.deepEqual(Object.keys(doc), ['_orvel', 'version', 'exportedAt', 'appVersion', 'books', 'highlights', 'bookmarks', 'hlLabels',
      'allTags', 'readingList', 'settings', 'folders', 'bookFolders', 'subjects', 'fullTexts']);
    assert.deepEqual([doc._orvel, doc.version, doc.exportedAt, doc.appVersion], [true, ORVEL_FORMAT_VERSION, '2026-03-04T23:59:58.123Z', 'Orvel Reader']);
    assert.deepEqual(Object.keys(doc.books[0]), ['id', 'name', 'title', 'contentHash', 'folder', 'subjects', 'fileType', 'size', 'addedAt',
      'lastOpened', 'lastPage', 'totalPages', 'wordCount', 'needsReopen', 'cover', 'readStatus', 'modifiedAt']);
    assert.deepEqual(Object.keys(doc.settings), ['defaultStorage', 'coverMode', 'readingStrip', 'theme', 'fontSize', 'fontFamily', 'lineHeight',
      'maxWidth', 'ttsVoice', 'hlStyle']);
    assert.deepEqual(doc.bookFolders, { a_pdf_100: 'Work' });
    assert.deepEqual(doc.fullTexts, { a_pdf_100: 'text' });
  });

  it('exports the defaults for settings never stored, and stored texts as they are', () => {
    const fresh = build(createWorld(), []).settings;
    assert.deepEqual(fresh, { defaultStorage: null, coverMode: 'art', readingStrip: 'on', theme: 'light', fontSize: null, fontFamily: null,
      lineHeight: null, maxWidth: null, ttsVoice: null, hlStyle: 'fill' });
    const stored = build(createWorld({ items: { orvel_theme: 'dark', orvel_font_size: '19', orvel_cover_mode: '' } }), []).settings;
    assert.equal(stored.theme, 'dark');
    assert.equal(stored.fontSize, '19');
    assert.equal(stored.coverMode, 'art');
  });

  it('exports a highlight that a failed write left only in memory', () => {
    const stored = { id: 'h1', text: 'stored' };
    const unpersisted = { id: 'h2', text: 'only in memory' };
    const world = createWorld({ items: { orvel_highlights: JSON.stringify([stored]) }, state: { highlights: [unpersisted] } });
    assert.deepEqual(build(world, []).highlights, [stored, unpersisted]);
    assert.deepEqual(build(createWorld({ items: { orvel_highlights: '{broken' }, state: { highlights: [unpersisted] } }), []).highlights, [unpersisted]);
  });

  it('is downloaded under the UTC date of the clock', () => {
    assert.equal(backupFileName(CLOCK), 'orvel-backup-2026-03-04.orvel');
    assert.equal(backupFileName(new Date('2026-12-31T23:30:00-05:00')), 'orvel-backup-2027-01-01.orvel');
  });

  it('reports what was exported, with the plural rule', () => {
    const doc = (books, highlights, bookmarks, folders) => ({ books: Array(books), highlights: Array(highlights), bookmarks: Array(bookmarks), folders: Array(folders) });
    const cases = [
      [doc(0, 0, 0, 0), '✓ Exported: 0 books, 0 highlights, 0 bookmarks'],
      [doc(1, 1, 1, 1), '✓ Exported: 1 book, 1 highlight, 1 bookmark, 1 folder'],
      [doc(2, 20, 3, 2), '✓ Exported: 2 books, 20 highlights, 3 bookmarks, 2 folders'],
    ];
    for (const [backup, expected] of cases) assert.equal(exportedText(backup), expected);
  });

  it('is recognised only as an object with a true marker', () => {
    for (const data of [null, 3, 'x', [], [{ _orvel: true }], {}, { _orvel: 'true' }, { _orvel: 1 }]) assert.equal(isOrvelBackup(data), false, JSON.stringify(data));
    assert.equal(isOrvelBackup({ _orvel: true }), true);
  });

  it('warns only of a newer version', () => {
    assert.equal(newerVersionText(4), 'File is from a newer version (v4). Some data may not restore correctly.');
    for (const version of [3, 2, undefined, '9', null]) assert.equal(newerVersionText(version), null);
  });

  it('reports a restore, and one with errors in the error colours', () => {
    const counts = { books: 1, highlights: 2, bookmarks: 0, tags: 0, notStored: 0 };
    const date = () => 'the day';
    assert.deepEqual(restoredStatus(counts, '2026-01-02T03:04:05.000Z', date), { text: '✓ Restored (exported the day): 1 new book records, 2 highlights, 0 bookmarks, 0 tags', isError: false });
    assert.deepEqual(restoredStatus(counts, undefined, date).text, '✓ Restored: 1 new book records, 2 highlights, 0 bookmarks, 0 tags');
    assert.deepEqual(restoredStatus(counts, 'not a date', date).text, '✓ Restored: 1 new book records, 2 highlights, 0 bookmarks, 0 tags');
    assert.deepEqual(restoredStatus({ ...counts, notStored: 3 }, '2026-01-02T03:04:05.000Z', date),
      { text: 'Restored with errors (3 not stored): 1 new book records, 2 highlights, 0 bookmarks, 0 tags', isError: true });
  });
});
