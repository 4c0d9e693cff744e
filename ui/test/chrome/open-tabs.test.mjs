import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { bookId } from '../../lib/library/book-identity.js';
import { keepLibraryTabs, readTabList, rekeyTab, reopenOrder, tabKey, upsertTab } from '../../lib/chrome/open-tabs.js';

const tab = (id, title = id.toUpperCase(), fileType = 'txt') => ({ id, title, fileType });
const ids = (tabs) => tabs.map((entry) => entry.id);

describe('tabKey', () => {
  it('is the library id, else the book id of name and size, else none', () => {
    const cases = [
      [{ libId: 'lib_1', fileName: 'a.txt', size: 5 }, 'lib_1'],
      [{ libId: null, fileName: 'My Book.epub', size: 1200 }, 'my_book_epub_1200'],
      [{ libId: null, fileName: 'a.txt', size: undefined }, 'a_txt_0'],
      [{ libId: null, fileName: '', size: 10 }, null],
    ];
    for (const [open, expected] of cases) assert.equal(tabKey(open, bookId), expected, JSON.stringify(open));
  });
});

describe('upsertTab', () => {
  it('appends a new book and renames a known one in its place', () => {
    const tabs = [tab('a'), tab('b')];
    assert.deepEqual(ids(upsertTab(tabs, tab('c'))), ['a', 'b', 'c']);
    const renamed = upsertTab(tabs, { id: 'a', title: 'Real title', fileType: 'epub' });
    assert.deepEqual(renamed, [{ id: 'a', title: 'Real title', fileType: 'epub' }, tab('b')]);
    assert.deepEqual(ids(tabs), ['a', 'b'], 'the given list is left alone');
  });
});

describe('reopenOrder', () => {
  // The list once the closed tab has gone, and the place it stood at.
  const cases = [
    ['the middle of three: its right neighbour first', ['a', 'c'], 1, ['c', 'a']],
    ['the rightmost: its left neighbour', ['a', 'b'], 2, ['b', 'a']],
    ['the leftmost of four: rightwards only', ['b', 'c', 'd'], 0, ['b', 'c', 'd']],
    ['the second of four: the right side before the left', ['a', 'c', 'd'], 1, ['c', 'd', 'a']],
    ['one of two', ['a'], 1, ['a']],
    ['the last tab', [], 0, []],
  ];
  for (const [name, left, index, expected] of cases) {
    it(name, () => assert.deepEqual(reopenOrder(left.map((id) => tab(id)), index), expected));
  }
});

describe('rekeyTab', () => {
  it('gives the file-keyed tab the library id in its place', () => {
    assert.deepEqual(ids(rekeyTab([tab('a'), tab('file_1'), tab('b')], 'file_1', 'lib_1')), ['a', 'lib_1', 'b']);
  });

  it("merges with the library book's own tab in the earlier of the two places", () => {
    const opened = { id: 'file_1', title: 'Opened now', fileType: 'epub' };
    const merged = [{ id: 'lib_1', title: 'Opened now', fileType: 'epub' }, tab('a')];
    assert.deepEqual(rekeyTab([tab('lib_1', 'Stored'), tab('a'), opened], 'file_1', 'lib_1'), merged);
    assert.deepEqual(rekeyTab([opened, tab('a'), tab('lib_1', 'Stored')], 'file_1', 'lib_1'), merged);
  });

  it('leaves the list as it is without a tab to move', () => {
    const tabs = [tab('a')];
    for (const [from, to] of [['gone', 'lib_1'], ['a', 'a'], ['a', null], [null, 'a']]) {
      assert.equal(rekeyTab(tabs, from, to), tabs, `${from} → ${to}`);
    }
  });
});

describe('the stored list at start', () => {
  it('reads only a list of tabs, once per id', () => {
    const cases = [
      [null, []],
      [{ id: 'a' }, []],
      ['[]', []],
      [[tab('a'), { id: 'b' }, { id: '', title: 'x', fileType: 'pdf' }, 7, tab('a', 'again'), { ...tab('c'), extra: '<b>' }], [tab('a'), tab('c')]],
      [[{ id: 'n', title: 'No type', fileType: null }], [{ id: 'n', title: 'No type', fileType: null }]],
    ];
    for (const [value, expected] of cases) assert.deepEqual(readTabList(value), expected, JSON.stringify(value));
  });

  it('keeps only the tabs of library records, in their order', () => {
    assert.deepEqual(ids(keepLibraryTabs([tab('x_txt_4'), tab('lib_2'), tab('lib_1')], ['lib_1', 'lib_2', 'lib_3'])), ['lib_2', 'lib_1']);
    assert.deepEqual(keepLibraryTabs([tab('a')], []), []);
  });
});
