import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  bookCount, chooseCover, escHtml, filterBooks, groupBooks, isImageAddress, libraryCountTitle,
  progressPercent, sizeText, sortBooks, storageBadge, timeAgo,
} from '../../lib/library/library-view.js';

describe('timeAgo', () => {
  const now = Date.UTC(2026, 2, 20, 12, 0, 0);
  const ago = (seconds) => timeAgo(now - seconds * 1000, { now, timeZone: 'UTC' });

  it('counts whole seconds, minutes, hours and days, rounded down, then gives the short date', () => {
    const cases = [
      [0, 'just now'], [59, 'just now'], [59.9, 'just now'], [60, '1m ago'], [3_599, '59m ago'], [3_600, '1h ago'],
      [86_399, '23h ago'], [86_400, '1d ago'], [604_799, '6d ago'], [604_800, 'Mar 13'], [86_400 * 15, 'Mar 5'],
    ];
    for (const [seconds, expected] of cases) assert.equal(ago(seconds), expected, `${seconds} s`);
  });

  it('gives "just now" for a time in the future', () => {
    assert.equal(ago(-3_600), 'just now');
  });

  it('gives the empty text for a missing or unusable time, never "Invalid Date"', () => {
    for (const missing of [undefined, null, 0, Number.NaN, '', '1700000000000', Number.POSITIVE_INFINITY]) {
      assert.equal(timeAgo(missing, { now, timeZone: 'UTC' }), '', String(missing));
    }
  });

  it('writes the date in the given zone', () => {
    const lateEvening = Date.UTC(2026, 0, 1, 23, 30);
    assert.equal(timeAgo(lateEvening, { now, timeZone: 'UTC' }), 'Jan 1');
    assert.equal(timeAgo(lateEvening, { now, timeZone: 'Asia/Tokyo' }), 'Jan 2');
  });
});

describe('escHtml', () => {
  it('escapes the ampersand first, then angle brackets and double quotes; leaves the single quote', () => {
    const cases = [['a"b<c', 'a&quot;b&lt;c'], ['&lt;', '&amp;lt;'], ['<img src=x onerror=1>', '&lt;img src=x onerror=1&gt;'], ["it's", "it's"], [42, '42']];
    for (const [value, expected] of cases) assert.equal(escHtml(value), expected, String(value));
  });

  it('gives the empty text for null, undefined, false, 0 and ""', () => {
    for (const value of [null, undefined, false, 0, '']) assert.equal(escHtml(value), '', String(value));
  });
});

describe('counts and figures', () => {
  it('writes book counts, and the header title says "Your library" for none', () => {
    assert.deepEqual([bookCount(1), bookCount(0), bookCount(3)], ['1 book', '0 books', '3 books']);
    assert.deepEqual([libraryCountTitle(0), libraryCountTitle(1), libraryCountTitle(12)], ['Your library', '1 book in library', '12 books in library']);
  });

  it('gives progress in whole per cent, halves up, and 0 without a page total', () => {
    const cases = [[{ lastPage: 1, totalPages: 8 }, 13], [{ lastPage: 1, totalPages: 200 }, 1], [{ lastPage: 5, totalPages: 5 }, 100],
      [{ lastPage: 3, totalPages: 0 }, 0], [{ lastPage: 3 }, 0], [{ totalPages: 10 }, 0], [{ lastPage: 1, totalPages: 3 }, 33]];
    for (const [record, expected] of cases) assert.equal(progressPercent(record), expected, JSON.stringify(record));
  });

  it('writes sizes in MiB with one decimal', () => {
    assert.deepEqual([sizeText(0), sizeText(undefined), sizeText(1_048_576), sizeText(5_500_000)], ['0.0 MB', '0.0 MB', '1.0 MB', '5.2 MB']);
  });
});

describe('sorting the books', () => {
  const books = [
    { id: 'a', title: 'zebra', lastOpened: 300, addedAt: 1, lastPage: 1, totalPages: 10 },
    { id: 'b', title: 'Apple', lastOpened: undefined, addedAt: 3, lastPage: 9, totalPages: 10, _fromOrvl: true },
    { id: 'c', title: undefined, lastOpened: 500, addedAt: undefined, lastPage: 2, totalPages: 0 },
    { id: 'd', title: 'mango', lastOpened: 300, addedAt: 3, lastPage: 5, totalPages: 10, _fromOrvl: true },
  ];
  const ids = (list) => list.map((book) => book.id).join('');

  it('orders by each choice, equal books keeping the order they came in', () => {
    const cases = [['recent', 'cadb'], ['added', 'bdac'], ['title', 'cbda'], ['progress', 'bdac'], ['shared', 'db'], ['unknown', 'abcd']];
    for (const [sort, expected] of cases) assert.equal(ids(sortBooks(books, sort)), expected, sort);
  });

  it('leaves the list it was given as it was', () => {
    sortBooks(books, 'title');
    assert.equal(ids(books), 'abcd');
  });

  it('keeps the books of the reading status and the subject', () => {
    const records = [{ id: 'a', readStatus: 'read', subjects: ['Sea'] }, { id: 'b', readStatus: 'reading' }, { id: 'c', readStatus: 'read' }];
    assert.equal(ids(filterBooks(records, {})), 'abc');
    assert.equal(ids(filterBooks(records, { status: 'read' })), 'ac');
    assert.equal(ids(filterBooks(records, { status: 'read', subject: 'Sea' })), 'a');
  });
});

describe('grouping the books into sections', () => {
  const themeOf = (book) => book.theme;
  const sections = (books, folders = []) => groupBooks(books, { folders, themeOf })?.map((g) => [g.name, g.books.map((b) => b.id).join(''), g.isFolder]);

  it('shows one book without folders flat, and no grouping when it is off', () => {
    assert.equal(groupBooks([{ id: 'a', theme: 'War & Conflict' }], { folders: [], themeOf }), null);
    assert.equal(groupBooks([{ id: 'a', theme: 'X' }, { id: 'b', theme: 'Y' }], { folders: ['F'], themeOf, grouped: false }), null);
  });

  it('groups one book when a user folder exists, and shows empty folders with no book at all', () => {
    assert.deepEqual(sections([{ id: 'a', theme: 'T' }], ['F']), [['T', 'a', false], ['F', '', true]]);
    assert.deepEqual(sections([], ['F', 'G']), [['F', '', true], ['G', '', true]]);
  });

  it('orders groups largest first, then empty folders, with "Uncategorised" last; the folder wins over the theme', () => {
    const books = [
      { id: 'a', theme: 'Uncategorised' },
      { id: 'b', theme: 'Love & Desire' },
      { id: 'c', theme: 'War & Conflict', folder: 'Later' },
      { id: 'd', theme: 'War & Conflict' },
      { id: 'e', theme: 'Love & Desire' },
      { id: 'f', theme: 'Uncategorised' },
      { id: 'g', theme: 'Uncategorised' },
    ];
    assert.deepEqual(sections(books, ['Empty', 'Later']), [
      ['Love & Desire', 'be', false], ['Later', 'c', true], ['War & Conflict', 'd', false], ['Empty', '', true], ['Uncategorised', 'afg', false]]);
  });
});

describe('the cover a card shows', () => {
  const generated = 'data:image/jpeg;base64,GEN';
  const generate = () => generated;
  const own = 'data:image/jpeg;base64,OWN';

  it('takes the custom cover, else the book\u2019s own in mode "real", else the generated one in mode "art"', () => {
    const cases = [
      [{ customCover: 'blob:orvel://app/1', cover: own }, 'art', 'blob:orvel://app/1'],
      [{ cover: own }, 'real', own],
      [{ cover: own }, 'art', generated],
      [{}, 'real', null],
      [{ cover: own }, 'other', null],
    ];
    for (const [record, mode, expected] of cases) assert.equal(chooseCover(record, mode, generate), expected, `${JSON.stringify(record)} ${mode}`);
  });

  it('shows the placeholder for any address that is not a data:image/ or blob: one', () => {
    for (const address of ['https://example.invalid/c.jpg', 'javascript:alert(1)', 'data:text/html,<b>x</b>', '//host/c.png', 'orvel://app/c.png']) {
      assert.equal(chooseCover({ customCover: address }, 'art', generate), null, address);
      assert.equal(chooseCover({ cover: address }, 'real', generate), null, address);
    }
    assert.equal(isImageAddress('DATA:IMAGE/png;base64,AA'), true);
    assert.equal(isImageAddress(undefined), false);
  });
});

describe('the storage badge', () => {
  it('says where the book\u2019s bytes are', () => {
    assert.equal(storageBadge({ needsReopen: false }, false).text, '💾 SAVED');
    assert.equal(storageBadge({ needsReopen: true }, true).text, '✓ SESSION');
    assert.equal(storageBadge({ needsReopen: true }, false).text, '📂 SELECT FILE');
  });
});
