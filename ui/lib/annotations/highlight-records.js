// The two annotation records that every book keeps (highlights, of which notes are those with a
// note, and bookmarks), their colours, the rules that tell which records belong to the open book,
// and record ids that stay unique however fast records are made.

// Fill on text pages and PDF layers, line colour of every mark style, swatch on the buttons.
export const HL_COLORS = Object.freeze({
  yellow: Object.freeze({ bg: 'rgba(240,208,128,0.35)', border: '#b8860b', dot: '#f0d080' }),
  teal: Object.freeze({ bg: 'rgba(126,205,192,0.35)', border: '#2a7d6f', dot: '#7ecdc0' }),
  rose: Object.freeze({ bg: 'rgba(232,154,170,0.35)', border: '#9b3a4a', dot: '#e89aaa' }),
  blue: Object.freeze({ bg: 'rgba(122,175,216,0.35)', border: '#2a5a8f', dot: '#7aafd8' }),
});

export const COLOR_KEYS = Object.freeze(Object.keys(HL_COLORS));

// The labels the colour buttons show until the reader renames them.
export const DEFAULT_HL_LABELS = Object.freeze({ yellow: 'Key idea', teal: 'Evidence', rose: 'Question', blue: 'Vocab' });

// A record's colour as shown and painted: a missing or unknown colour is yellow.
export function colorKeyOf(color) {
  return Object.hasOwn(HL_COLORS, color) ? color : 'yellow';
}

export const UNKNOWN_BOOK_KEY = 'unknown';

function isBlank(value) {
  return value === null || value === undefined || value === '';
}

// Highlights of the open book: a record without a key counts for every book, and every record counts
// while the open book has no key.
export function highlightsForBook(highlights, bookKey) {
  return (highlights ?? []).filter((record) => isBlank(record?.bookKey) || isBlank(bookKey) || record.bookKey === bookKey);
}

// Bookmarks of the open book: only those made under its very key.
export function bookmarksForBook(bookmarks, bookKey) {
  if (isBlank(bookKey)) return [];
  return (bookmarks ?? []).filter((record) => record?.bookKey === bookKey);
}

// Ids are creation times in milliseconds. Two records made within one millisecond, or a clock that
// went back, would share an id, and deleting one would delete both: an id already given out or
// already stored is never given again; the next free millisecond is taken instead.
export function createIdSource(now = () => Date.now()) {
  let last = -Infinity;
  return function nextId(taken = () => false) {
    let id = Math.max(Math.trunc(now()), last + 1);
    while (taken(id)) id += 1;
    last = id;
    return id;
  };
}

function isoTime(date) {
  return date.toISOString();
}

// `anchor` is where on its page the selected text began: which of the text's occurrences there the
// reader selected (see text-anchor.js); null when that could not be told.
export function makeHighlightRecord({ id, bookKey, text, color, page, epubHref = null, note = '', occurrence = null, time }) {
  return {
    id,
    bookKey: bookKey || UNKNOWN_BOOK_KEY,
    text: String(text).trim(),
    color: colorKeyOf(color),
    page,
    epubHref: epubHref ?? null,
    note: String(note ?? '').trim(),
    tags: [],
    ts: isoTime(time),
    occurrence: Number.isInteger(occurrence) && occurrence >= 0 ? occurrence : null,
  };
}

export function defaultBookmarkLabel(page) {
  return `Page ${page}`;
}

export function makeBookmarkRecord({ id, bookKey, label, page, fileType, epubHref = null, defaultLabel, time }) {
  const typed = String(label ?? '').trim();
  return {
    id,
    bookKey: bookKey || UNKNOWN_BOOK_KEY,
    label: typed || defaultLabel || defaultBookmarkLabel(page),
    page,
    fileType: fileType || null,
    epubHref: epubHref ?? null,
    ts: isoTime(time),
  };
}
