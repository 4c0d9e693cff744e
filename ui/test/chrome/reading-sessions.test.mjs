// Reading sessions on a fake clock and a fake storage: lengths, what is stored and kept, the log's
// trim, the reading pace, unreadable stored values and the list's labels.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  MAX_SESSIONS, SESSION_PREFIX, appendVisit, dateLabel, endedSession, gatherSessions, lengthLabel, liveEntry, readingPace,
  sessionKey, sessionRows, shortTitle, withSession,
} from '../../lib/chrome/reading-sessions.js';

const START = new Date(2026, 4, 12, 9, 30).getTime();
const SECOND = 1000;
const MINUTE = 60 * SECOND;
const ended = (elapsed, { log = [{ page: 3, ts: START }], currentPage = 5 } = {}) => endedSession({
  start: START, now: START + elapsed, log, currentPage, title: 'The Lantern Road',
});

describe('an ended session', () => {
  it('is of whole minutes, rounded: 20 s gives 0, 90 s gives 2, and a clock set back stores none', () => {
    assert.equal(ended(20 * SECOND).duration, 0);
    assert.equal(ended(90 * SECOND).duration, 2);
    assert.equal(ended(-20 * SECOND).duration, 0);
    assert.equal(ended(-31 * SECOND), null);
  });

  it('starts at the log\'s first page, else the current page', () => {
    assert.deepEqual(ended(5 * MINUTE), {
      date: START, duration: 5, startPage: 3, endPage: 5, pages: 2, bookTitle: 'The Lantern Road',
    });
    assert.deepEqual([ended(MINUTE, { log: [], currentPage: 4 }).startPage, ended(MINUTE, { currentPage: 1 }).pages], [4, 2]);
  });

  it('is stored newest first; the 21st pushes out the oldest; an unreadable array counts as none', () => {
    let stored = null;
    for (let n = 1; n <= MAX_SESSIONS + 1; n += 1) stored = JSON.stringify(withSession(stored, { date: n }));
    const kept = JSON.parse(stored);
    assert.equal(kept.length, MAX_SESSIONS);
    assert.deepEqual([kept[0].date, kept.at(-1).date], [21, 2]);
    for (const unreadable of ['{', '{"date":1}', 'null', undefined]) assert.deepEqual(withSession(unreadable, { date: 9 }), [{ date: 9 }]);
  });

  it('is kept under the library id, else the file name', () => {
    assert.equal(sessionKey({ libId: 'b1', fileName: 'a.txt' }), 'b1');
    assert.equal(sessionKey({ libId: null, fileName: 'a.txt' }), 'a.txt');
  });
});

describe('the page-visit log', () => {
  it('past 200 entries keeps its newest, the start entry still first', () => {
    let log = [{ page: 7, ts: 0 }];
    for (let n = 1; n <= 250; n += 1) log = appendVisit(log, { page: 7 + n, ts: n });
    assert.ok(log.length <= 200);
    assert.deepEqual(log[0], { page: 7, ts: 0 });
    assert.deepEqual(log.at(-1), { page: 257, ts: 250 });
    assert.equal(ended(MINUTE, { log, currentPage: 257 }).startPage, 7);
  });
});

describe('the reading pace', () => {
  // Turns every `seconds`, each followed by the renderer's visit on arrival.
  function logOf(turns, seconds) {
    let log = [{ page: 1, ts: 0 }];
    for (let n = 1; n <= turns; n += 1) {
      log = appendVisit(log, { page: n, ts: n * seconds * SECOND, turn: true });
      log = appendVisit(log, { page: n + 1, ts: n * seconds * SECOND + 40 });
    }
    return log;
  }
  const book = { wordCount: 60_000, totalPages: 100 };

  it('takes the turns alone: 600 words a page every 180 s is 200 wpm, not twice that', () => {
    assert.equal(readingPace(logOf(3, 180), book), '~200 wpm \u00b7 steady');
  });

  it('labels each band and shows nothing out of bounds or with too little to tell', () => {
    const cases = [
      [300, '~120 wpm \u00b7 slow'], [120, '~300 wpm \u00b7 fast'], [60, '~600 wpm \u00b7 skimming'], [144, '~250 wpm \u00b7 fast'],
      [900, null], [20, null], [1.5, null],
    ];
    for (const [seconds, figure] of cases) assert.equal(readingPace(logOf(3, seconds), book), figure, `${seconds} s a page`);
    assert.equal(readingPace(logOf(1, 180), book), null, 'a single turn');
    assert.equal(readingPace(logOf(3, 180), { wordCount: 900, totalPages: 100 }), null, 'under 10 words a page');
    assert.equal(readingPace(logOf(3, 180), { wordCount: 0, totalPages: 100 }), null, 'no text');
  });
});

describe('the stored sessions of every book', () => {
  it('are gathered newest first with their book keys, passing over an unreadable key', () => {
    const entries = [
      [`${SESSION_PREFIX}a.txt`, JSON.stringify([{ date: 3 }, { date: 1 }])],
      [`${SESSION_PREFIX}broken`, '{not json'],
      [`${SESSION_PREFIX}object`, '{"date":9}'],
      ['orvel_theme', 'dark'],
      [`${SESSION_PREFIX}lib-2`, JSON.stringify([{ date: 2 }, null])],
    ];
    assert.deepEqual(gatherSessions(entries).map(({ date, bookKey }) => [date, bookKey]), [[3, 'a.txt'], [2, 'lib-2'], [1, 'a.txt']]);
  });
});

describe('the list', () => {
  const LOCALE = 'en-US';

  it('labels the days: "Now", "Today", "Yesterday" across midnight, else the date', () => {
    const afterMidnight = new Date(2026, 4, 13, 0, 0, 30).getTime();
    const cases = [
      [{ date: START, live: true }, afterMidnight, 'Now'],
      [{ date: new Date(2026, 4, 12, 23, 50).getTime() }, afterMidnight, 'Yesterday 11:50 PM'],
      [{ date: new Date(2026, 4, 13, 0, 0, 10).getTime() }, afterMidnight, 'Today 12:00 AM'],
      [{ date: new Date(2026, 4, 11, 23, 59).getTime() }, afterMidnight, 'May 11 11:59 PM'],
    ];
    for (const [entry, now, label] of cases) assert.equal(dateLabel(entry, now, LOCALE).replace(/\u202f/g, ' '), label);
  });

  it('labels the lengths, with the end page when pages were read', () => {
    const cases = [
      [{ duration: 65, pages: 0, endPage: 3 }, '1h 5m'],
      [{ duration: 60, pages: 2, endPage: 7 }, '1h 0m \u00b7 p.7'],
      [{ duration: 0, pages: 0, endPage: 1 }, '0 min'],
      [{ duration: 12, pages: 1, endPage: 7 }, '12 min \u00b7 p.7'],
    ];
    for (const [entry, label] of cases) assert.equal(lengthLabel(entry), label);
  });

  it('shows a running session as at least a minute, and cuts long titles', () => {
    const live = liveEntry({ start: START, now: START + 10 * SECOND, log: [{ page: 2, ts: START }], currentPage: 4, title: '', bookKey: 'k' });
    assert.deepEqual([live.duration, live.pages, live.bookTitle], [1, 2, 'Current book']);
    assert.equal(shortTitle('x'.repeat(28)), 'x'.repeat(28));
    assert.equal(shortTitle('x'.repeat(29)), `${'x'.repeat(26)}\u2026`);
  });

  it('puts a title row above each book\'s newest row only, titled from the library when the session has none', () => {
    const entries = [
      { date: 5, duration: 3, pages: 0, endPage: 1, bookTitle: '', bookKey: 'lib-1' },
      { date: 4, duration: 3, pages: 0, endPage: 1, bookTitle: 'It\'s "Quoted".txt', bookKey: 'It\'s "Quoted".txt' },
      { date: 3, duration: 3, pages: 0, endPage: 1, bookTitle: '', bookKey: 'lib-1' },
      { date: 2, duration: 3, pages: 0, endPage: 1, bookTitle: '', bookKey: '' },
    ];
    const rows = sessionRows(entries, { now: 10, currentKey: 'lib-1', titles: new Map([['lib-1', 'From the Library']]), locale: LOCALE });
    assert.deepEqual(rows.map((row) => (row.kind === 'book' ? [row.title, row.bookKey, row.current] : 'session')), [
      ['From the Library', 'lib-1', true], 'session',
      ['It\'s "Quoted".txt', 'It\'s "Quoted".txt', false], 'session',
      'session',
      ['Unknown book', '', false], 'session',
    ]);
  });
});
