// Reading sessions: from a book's load until the next book replaces it (or the last tab closes),
// timed, with the pages visited; kept per book in local storage and listed under "Recent sessions"
// with the running one, whose row grows every 10 seconds. The reading pace of the running session
// shows in the panel's status line.

import {
  SESSION_PREFIX, SESSION_REDRAW_MS, appendVisit, endedSession, gatherSessions, liveEntry, readingPace, sessionKey,
  sessionRows, withSession,
} from '../../lib/chrome/reading-sessions.js';
import { hasFeature, tryFeature } from './features.js';
import { getCachedWordCount } from './status.js';
import { state } from './state-record.js';

const TEXTS = {
  none: 'No sessions yet \u2014 open a book to begin',
  failed: 'Could not load sessions',
};

// The running session: its start (ms, or null), its page-visit log (oldest first, the start entry
// first), its redraw timer; and whether the list is expanded.
let sessionStart = null;
let pageTimes = [];
let sessionTimer = null;
let sessionsExpanded = true;
// Each drawing of the list may wait for the library; only the latest one started is shown.
let drawing = 0;

const currentKey = () => sessionKey({ libId: state._libId, fileName: state.fileName });

function stopTimer() {
  clearInterval(sessionTimer);
  sessionTimer = null;
}

export function startSession() {
  if (sessionStart !== null) return;
  sessionStart = Date.now();
  pageTimes = [{ page: state.currentPage, ts: sessionStart }];
  stopTimer();
  sessionTimer = setInterval(renderSessionList, SESSION_REDRAW_MS);
  renderSessionList();
}

// A book reopened at its stored page begins its session there: the jump to it is no page turn.
export function resumeSessionAt(page) {
  if (sessionStart === null) return;
  pageTimes = [{ page, ts: sessionStart }];
}

// Called by every renderer once it has shown the current page.
export function logPageVisit() {
  if (sessionStart !== null) pageTimes = appendVisit(pageTimes, { page: state.currentPage, ts: Date.now() });
}

function showPace(figure) {
  const pace = document.getElementById('stat-pace');
  const value = document.getElementById('stat-pace-val');
  if (value) value.textContent = figure ?? '';
  if (pace) pace.hidden = !figure;
}

// Called by every page turn before the page changes: logs the page being left.
export function recordPageTurn() {
  if (sessionStart === null) return;
  pageTimes = appendVisit(pageTimes, { page: state.currentPage, ts: Date.now(), turn: true });
  showPace(readingPace(pageTimes, { wordCount: getCachedWordCount(), totalPages: state.totalPages }));
}

function storeSession(session) {
  const key = `${SESSION_PREFIX}${currentKey()}`;
  let stored = null;
  try {
    stored = localStorage.getItem(key);
  } catch {
    // Unreadable counts as none.
  }
  try {
    localStorage.setItem(key, JSON.stringify(withSession(stored, session)));
  } catch {
    // The session is lost; the page goes on.
  }
}

// The running session's tracking gone, without storing it.
export function clearSessionTracking() {
  stopTimer();
  sessionStart = null;
  pageTimes = [];
  showPace(null);
}

export function endSession() {
  if (sessionStart === null) return;
  stopTimer();
  const session = endedSession({
    start: sessionStart, now: Date.now(), log: pageTimes, currentPage: state.currentPage, title: state.bookTitle || state.fileName,
  });
  if (session) storeSession(session);
  clearSessionTracking();
  renderSessionList();
  tryFeature('orvelCloudScheduleSync');
}

// The session running when the page goes is stored like any other: the window asks the page to
// finish before it closes, and a page left otherwise (loaded again, say) says so with pagehide.
export async function keepSessionsAtPageEnd() {
  window.addEventListener('pagehide', () => endSession());
  if (window.OrvelNative) await window.OrvelNative.listen('window-closing', () => endSession());
}

function storedEntries() {
  const entries = [];
  try {
    for (let index = 0; index < localStorage.length; index += 1) {
      const key = localStorage.key(index);
      if (key?.startsWith(SESSION_PREFIX)) entries.push([key, localStorage.getItem(key)]);
    }
  } catch {
    // What was read so far is listed.
  }
  return entries;
}

async function libraryTitles() {
  const titles = new Map();
  const records = hasFeature('libGetAll') ? await window.libGetAll() : [];
  for (const record of records ?? []) {
    // A record names its file in `name`: a session kept under the file name, from before the book
    // was saved, finds its title too.
    const title = record.title || record.name;
    if (record.id) titles.set(record.id, title);
    if (record.name && !titles.has(record.name)) titles.set(record.name, title);
  }
  return titles;
}

function line(className, text) {
  const element = document.createElement('div');
  element.className = className;
  element.textContent = text;
  return element;
}

const SVG_NS = 'http://www.w3.org/2000/svg';

function bookIcon() {
  const icon = document.createElementNS(SVG_NS, 'svg');
  icon.setAttribute('class', 'icon session-book-icon');
  icon.setAttribute('aria-hidden', 'true');
  const use = document.createElementNS(SVG_NS, 'use');
  use.setAttribute('href', '#ico-reading');
  icon.append(use);
  return icon;
}

// A book's title row. Another book's opens it: its key goes to the library as data, never as text
// of the markup.
function bookRow({ title, bookKey, current, live }) {
  const row = document.createElement(current ? 'div' : 'button');
  row.className = `session-book${current ? ' current' : ''}`;
  if (current) {
    if (live) row.append(line('session-live-dot', ''));
  } else {
    row.type = 'button';
    row.append(bookIcon());
    row.addEventListener('click', () => tryFeature('openFromLibrary', bookKey));
  }
  row.append(line('session-book-title', title));
  return row;
}

function sessionRow({ when, length }) {
  const row = document.createElement('div');
  row.className = 'session-row';
  row.append(line('session-when', when), line('session-length', length));
  return row;
}

export async function renderSessionList() {
  const list = document.getElementById('session-list');
  if (!list) return;
  list.hidden = !sessionsExpanded;
  if (!sessionsExpanded) return;
  const turn = ++drawing;
  const now = Date.now();
  const entries = gatherSessions(storedEntries());
  if (sessionStart !== null) {
    entries.unshift(liveEntry({
      start: sessionStart, now, log: pageTimes, currentPage: state.currentPage, title: state.bookTitle || state.fileName, bookKey: currentKey(),
    }));
  }
  if (entries.length === 0) {
    list.replaceChildren(line('session-empty', TEXTS.none));
    return;
  }
  let titles;
  try {
    titles = await libraryTitles();
  } catch {
    if (turn === drawing) list.replaceChildren(line('session-empty', TEXTS.failed));
    return;
  }
  if (turn !== drawing) return;
  const rows = sessionRows(entries, { now, currentKey: currentKey(), titles });
  list.replaceChildren(...rows.map((row) => (row.kind === 'book' ? bookRow(row) : sessionRow(row))), line('session-spacer', ''));
}

export function loadSessions() {
  return renderSessionList();
}

export function toggleSessionsPanel() {
  sessionsExpanded = !sessionsExpanded;
  document.getElementById('sessions-section')?.classList.toggle('collapsed', !sessionsExpanded);
  const chevron = document.getElementById('sessions-chevron');
  if (chevron) chevron.style.transform = sessionsExpanded ? 'rotate(0deg)' : 'rotate(-90deg)';
  return renderSessionList();
}

Object.assign(window, {
  startSession, endSession, recordPageTurn, loadSessions, toggleSessionsPanel, renderSessionList, keepSessionsAtPageEnd,
});
