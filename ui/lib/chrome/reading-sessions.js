// Reading sessions: each stretch of reading of one book, kept per book in local storage (newest
// first, at most 20), and the rows of the "Recent sessions" list. Time, storage and the locale are
// the caller's: `now` in milliseconds, stored texts, a locale for the date labels.

export const SESSION_PREFIX = 'orvel_sess_';
export const MAX_SESSIONS = 20;
export const SESSION_REDRAW_MS = 10_000;
const LOG_LIMIT = 200;
const LOG_KEPT = 100;
const MINUTE_MS = 60_000;
const DAY_MS = 24 * 60 * 60 * 1000;
const TITLE_LENGTH = 28;

// A book's sessions are kept under its library id, else its file name.
export function sessionKey({ libId, fileName }) {
  return libId || fileName || '';
}

// The page-visit log after appending a visit: past 200 entries it keeps its newest, the session's
// start entry staying first.
export function appendVisit(log, visit) {
  const next = [...log, visit];
  if (next.length <= LOG_LIMIT) return next;
  return [next[0], ...next.slice(next.length - (LOG_KEPT - 1))];
}

// The session that ends at `now`, or null when the clock went back past its start (then no length
// can be trusted). `log` is the page-visit log, its first entry the start.
export function endedSession({ start, now, log, currentPage, title }) {
  const duration = Math.round((now - start) / MINUTE_MS);
  if (!(duration >= 0)) return null;
  const startPage = log[0]?.page ?? currentPage;
  return {
    date: start,
    duration: Math.abs(duration),
    startPage,
    endPage: currentPage,
    pages: Math.abs(currentPage - startPage),
    bookTitle: title || '',
  };
}

function parsedArray(text) {
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

// The book's stored sessions with the new one first; what was stored counts as none when it is
// missing or unreadable.
export function withSession(storedText, session) {
  return [session, ...(parsedArray(storedText ?? '') ?? [])].slice(0, MAX_SESSIONS);
}

// Every stored session of every book, newest first, each with its book key. `entries` are the
// storage's [key, value] pairs in storage order; a key whose value is unreadable is passed over.
export function gatherSessions(entries) {
  const gathered = [];
  for (const [key, value] of entries) {
    if (!key.startsWith(SESSION_PREFIX)) continue;
    const sessions = parsedArray(value);
    if (!sessions) continue;
    const bookKey = key.slice(SESSION_PREFIX.length);
    for (const session of sessions) {
      if (session && typeof session === 'object' && Number.isFinite(session.date)) gathered.push({ ...session, bookKey });
    }
  }
  return gathered.sort((a, b) => b.date - a.date);
}

// The running session as a list entry: at least one minute long.
export function liveEntry({ start, now, log, currentPage, title, bookKey }) {
  const startPage = log[0]?.page ?? currentPage;
  return {
    date: start,
    duration: Math.max(1, Math.round((now - start) / MINUTE_MS)),
    startPage,
    endPage: currentPage,
    pages: Math.abs(currentPage - startPage),
    bookTitle: title || 'Current book',
    bookKey,
    live: true,
  };
}

const calendarDay = (ms) => new Date(ms).toDateString();

export function dateLabel(entry, now, locale) {
  if (entry.live) return 'Now';
  let day;
  if (calendarDay(entry.date) === calendarDay(now)) day = 'Today';
  else if (calendarDay(entry.date) === calendarDay(now - DAY_MS)) day = 'Yesterday';
  else day = new Date(entry.date).toLocaleDateString(locale, { month: 'short', day: 'numeric' });
  const time = new Date(entry.date).toLocaleTimeString(locale, { hour: 'numeric', minute: '2-digit' });
  return `${day} ${time}`;
}

export function lengthLabel({ duration, pages, endPage }) {
  const length = duration >= 60 ? `${Math.floor(duration / 60)}h ${duration % 60}m` : `${duration} min`;
  return pages > 0 ? `${length} \u00b7 p.${endPage}` : length;
}

export function shortTitle(title) {
  return title.length > TITLE_LENGTH ? `${title.slice(0, TITLE_LENGTH - 2)}\u2026` : title;
}

// The list's rows for the entries (the live one first): a title row above the first row of each
// book, then the session rows. `titles` maps library ids and file names to titles.
export function sessionRows(entries, { now, currentKey, titles, locale }) {
  const rows = [];
  const seen = new Set();
  for (const entry of entries.slice(0, MAX_SESSIONS)) {
    if (!seen.has(entry.bookKey)) {
      seen.add(entry.bookKey);
      const title = entry.bookTitle || titles.get(entry.bookKey) || entry.bookKey || 'Unknown book';
      rows.push({
        kind: 'book', title: shortTitle(title), bookKey: entry.bookKey, current: entry.bookKey === currentKey, live: Boolean(entry.live),
      });
    }
    rows.push({ kind: 'session', when: dateLabel(entry, now, locale), length: lengthLabel(entry) });
  }
  return rows;
}

const MIN_MEAN_SECONDS = 2;
const MIN_PAGE_WORDS = 10;
const PACE_RANGE = [50, 1500];
const PACE_LABELS = [[150, 'slow'], [250, 'steady'], [400, 'fast']];

// The reading pace from the times of the page turns (the visits a renderer logs on arrival would
// halve every interval), or null when there is too little to tell or the figure is implausible.
export function readingPace(log, { wordCount, totalPages }) {
  const turns = log.filter((visit) => visit.turn).map((visit) => visit.ts);
  if (turns.length < 2 || !wordCount) return null;
  const wordsPerPage = Math.round(wordCount / Math.max(1, totalPages));
  const meanSeconds = (turns[turns.length - 1] - turns[0]) / (turns.length - 1) / 1000;
  if (meanSeconds < MIN_MEAN_SECONDS || wordsPerPage < MIN_PAGE_WORDS) return null;
  const wpm = Math.round((wordsPerPage / meanSeconds) * 60);
  if (wpm < PACE_RANGE[0] || wpm > PACE_RANGE[1]) return null;
  const label = PACE_LABELS.find(([below]) => wpm < below)?.[1] ?? 'skimming';
  return `~${wpm} wpm \u00b7 ${label}`;
}
