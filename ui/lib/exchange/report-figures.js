// The figures and rankings of the two library reports, worked out from the stored records and
// annotation lists (no drawing here).

import { hashCode } from '../library/color-cover.js';
import { bookId } from '../library/book-identity.js';

export const THEME_TEXT_CHARS = 80_000;
const MIN_TEXT_CHARS = 200;
const MIN_READ_FRACTION = 0.02;
const MAX_REPORT_THEMES = 20;
const WORDS_PER_MINUTE = 250;

export const COVER_BLOCKS = Object.freeze([[26, 58, 92], [107, 26, 26], [26, 74, 42], [74, 58, 26], [58, 26, 92], [26, 58, 74], [92, 58, 26], [26, 26, 58]]);

export function coverBlockOf(record) {
  return COVER_BLOCKS[hashCode(String(record.id || record.name || '')) % COVER_BLOCKS.length];
}

// How far a book has been read, 0 to 1; a missing or zero page total counts as one page.
export function readFraction(record) {
  const last = Number(record?.lastPage) || 0;
  return Math.min(last / (Number(record?.totalPages) || 1), 1);
}

export function readingTimeText(minutes) {
  return minutes >= 60 ? `${Math.round(minutes / 60)}h` : `${minutes}m`;
}

export const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function readingFigures(records) {
  const count = records.length;
  const mean = count ? records.reduce((sum, record) => sum + readFraction(record), 0) / count : 0;
  const words = records.reduce((sum, record) => sum + (Number(record.wordCount) || 0), 0);
  return [
    { value: String(count), label: 'Books in library' },
    { value: String(records.filter((record) => record.lastPage > 1).length), label: 'Started reading' },
    { value: `${Math.round(mean * 100)}%`, label: 'Avg progress' },
    { value: readingTimeText(Math.round(words / WORDS_PER_MINUTE)), label: 'Est. reading time' },
  ];
}

// Theme totals over the books read at least 2 per cent, each book's themes weighted by how far it was
// read. texts: library id to cached text; analysis: { tokenize, lemmatize, extractThemes }.
export function themeScores(records, texts, { tokenize, lemmatize, extractThemes }) {
  const themes = new Map();
  let analysed = 0;
  for (const record of records) {
    const text = texts.get(record.id);
    if (typeof text !== 'string' || text.length < MIN_TEXT_CHARS) continue;
    const fraction = readFraction(record);
    if (fraction < MIN_READ_FRACTION) continue;
    let found;
    try {
      const tokens = tokenize(text.slice(0, THEME_TEXT_CHARS));
      found = extractThemes(tokens, tokens.map(lemmatize));
    } catch {
      continue;
    }
    for (const { theme, score, words } of found) {
      const entry = themes.get(theme) ?? { theme, total: 0, books: 0, words: new Map() };
      entry.total += score * fraction;
      entry.books += 1;
      for (const { word, count } of words) entry.words.set(word, (entry.words.get(word) ?? 0) + count);
      themes.set(theme, entry);
    }
    analysed += 1;
  }
  const ranked = [...themes.values()].sort((a, b) => b.total - a.total).slice(0, MAX_REPORT_THEMES)
    .map((entry) => ({ ...entry, topWords: [...entry.words].sort((a, b) => b[1] - a[1]).slice(0, 5).map(([word]) => word) }));
  return { analysed, themes: ranked };
}

const hasNote = (record) => typeof record?.note === 'string' && record.note.trim() !== '';
const tagsOf = (record) => (Array.isArray(record?.tags) ? record.tags.filter((tag) => typeof tag === 'string' && tag !== '') : []);

export function annotationFigures(highlights, bookmarks) {
  return [
    { value: String(highlights.length), label: 'Total highlights' },
    { value: String(highlights.filter(hasNote).length), label: 'With notes' },
    { value: String(highlights.filter((record) => tagsOf(record).length > 0).length), label: 'Tagged' },
    { value: String(bookmarks.length), label: 'Bookmarks' },
  ];
}

export function categoryShares(highlights, colors) {
  return colors.map((color) => {
    const count = highlights.filter((record) => record.color === color).length;
    return { color, count, percent: highlights.length ? Math.round((count / highlights.length) * 100) : 0 };
  });
}

// The books with annotations, most engaged first. A record is found by its id, its content hash and
// its book id; a key of none of them that is the open book's key belongs to the open book (`open`:
// { key, title }), ranked last among equals.
export function rankBooks(records, highlights, bookmarks, open) {
  const books = records.map((record) => ({ record, title: record.title || record.name || 'Unknown', highlights: [], bookmarks: 0, notes: 0, tags: new Set() }));
  const byKey = new Map();
  books.forEach((book) => {
    const { id, contentHash, name, size } = book.record;
    for (const key of [id, contentHash, bookId(name, size)]) if (key && !byKey.has(key)) byKey.set(key, book);
  });
  const bookOf = (key) => {
    if (byKey.has(key)) return byKey.get(key);
    if (!open?.key || key !== open.key) return null;
    const entry = { record: null, title: open.title || 'Unknown', highlights: [], bookmarks: 0, notes: 0, tags: new Set() };
    books.push(entry);
    byKey.set(key, entry);
    return entry;
  };
  for (const record of highlights) {
    const book = bookOf(record.bookKey);
    if (!book) continue;
    book.highlights.push(record);
    if (hasNote(record)) book.notes += 1;
    for (const tag of tagsOf(record)) book.tags.add(tag);
  }
  for (const record of bookmarks) {
    const book = bookOf(record.bookKey);
    if (book) book.bookmarks += 1;
  }
  const score = (book) => 2 * book.highlights.length + book.bookmarks + 3 * book.notes;
  const ranked = books.filter((book) => book.highlights.length + book.bookmarks > 0)
    .map((book, order) => ({ book, order })).sort((a, b) => score(b.book) - score(a.book) || a.order - b.order).map(({ book }) => book);
  const most = Math.max(1, ...ranked.map((book) => book.highlights.length + book.bookmarks));
  return ranked.map((book) => ({ ...book, depth: (book.highlights.length + book.bookmarks) / most }));
}

export function depthLabel(depth) {
  if (depth > 0.7) return 'Deep dive';
  if (depth > 0.35) return 'Engaged';
  return 'Light touch';
}

// The 30 most used tags, equal counts in order of first use.
export function topTags(highlights) {
  const counts = new Map();
  for (const record of highlights) for (const tag of tagsOf(record)) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  return [...counts].map(([tag, count], order) => ({ tag, count, order }))
    .sort((a, b) => b.count - a.count || a.order - b.order).slice(0, 30);
}

// "{count} {label}" per colour, in the order the colours first occur.
export function colourMix(highlights, labelOf) {
  const counts = new Map();
  for (const record of highlights) counts.set(record.color, (counts.get(record.color) ?? 0) + 1);
  return [...counts].map(([color, count]) => `${count} ${labelOf(color)}`).join(' · ');
}

export function longDate(date) {
  return date.toLocaleDateString('en-AU', { day: 'numeric', month: 'long', year: 'numeric' });
}

export function shortDate(time) {
  return new Date(time).toLocaleDateString('en-AU', { day: 'numeric', month: 'short', year: 'numeric' });
}
