// What the library view shows, worked out from the records alone: which books, in which order and
// sections, and the texts and figures of their cards.

const MINUTE = 60;
const HOUR = 3_600;
const DAY = 86_400;
const WEEK = 604_800;
const MIB = 1_048_576;

export const UNCATEGORISED = 'Uncategorised';

// A time in ms since the epoch as "just now", "5m ago", "3h ago", "2d ago" or "Mar 5". A missing
// time (a book never opened, a field a backup left out) gives the empty text.
export function timeAgo(time, { now = Date.now(), timeZone } = {}) {
  const ms = typeof time === 'number' ? time : Number.NaN;
  if (!Number.isFinite(ms) || ms <= 0) return '';
  const seconds = Math.floor((now - ms) / 1000);
  if (seconds < MINUTE) return 'just now';
  if (seconds < HOUR) return `${Math.floor(seconds / MINUTE)}m ago`;
  if (seconds < DAY) return `${Math.floor(seconds / HOUR)}h ago`;
  if (seconds < WEEK) return `${Math.floor(seconds / DAY)}d ago`;
  return new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', timeZone }).format(new Date(ms));
}

// Text for markup: the four characters that end a text or a double-quoted attribute are escaped.
// Null, undefined, false, 0 and "" give "": figures enter markup through String, not through here.
export function escHtml(value) {
  if (value === null || value === undefined || value === false || value === 0 || value === '') return '';
  return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// "1 book", "3 books".
export function bookCount(count) {
  return `${String(count)} book${count === 1 ? '' : 's'}`;
}

// The native title of the header's library button.
export function libraryCountTitle(count) {
  return count > 0 ? `${bookCount(count)} in library` : 'Your library';
}

const timeOf = (value) => (Number.isFinite(value) ? value : 0);

export function progressRatio(record) {
  const total = Number(record?.totalPages);
  if (!(total > 0)) return 0;
  const page = Number(record.lastPage);
  return Number.isFinite(page) ? page / total : 0;
}

// Whole per cent read, halves rounded up.
export function progressPercent(record) {
  return Math.round(progressRatio(record) * 100);
}

const newestFirst = (field) => (a, b) => timeOf(b[field]) - timeOf(a[field]);

function orders(compareText) {
  return {
    recent: newestFirst('lastOpened'),
    added: newestFirst('addedAt'),
    title: (a, b) => compareText(a.title ?? '', b.title ?? ''),
    progress: (a, b) => progressRatio(b) - progressRatio(a),
  };
}

// The books in the order of the sort choice; the sort is stable, so books that compare equal (and
// all books under an unknown choice) keep the order they came in. "shared" keeps only the books
// received in a bundle, most recently opened first.
export function sortBooks(records, sort = 'recent', compareText = (a, b) => String(a).localeCompare(String(b))) {
  const books = sort === 'shared' ? records.filter((record) => record._fromOrvl) : [...records];
  const order = orders(compareText)[sort === 'shared' ? 'recent' : sort];
  return order ? books.sort(order) : books;
}

// The books that pass the reading-status and subject filters (null lets every book pass).
export function filterBooks(records, { status = null, subject = null } = {}) {
  return records.filter((record) => (status === null || record.readStatus === status)
    && (subject === null || (Array.isArray(record.subjects) && record.subjects.includes(subject))));
}

// The sections of the grouped view, or null for a flat view: grouping shows once there is more than
// one book or any user folder. A book goes under its folder, else under its theme group (themeOf);
// groups keep the sorted order inside; user folders without books follow as empty sections; the
// groups are ordered largest first, "Uncategorised" last, equal sizes in the order they were made.
export function groupBooks(books, { folders = [], themeOf, grouped = true }) {
  if (!grouped || (books.length <= 1 && folders.length === 0)) return null;
  const groups = new Map();
  for (const book of books) {
    const name = book.folder || themeOf(book);
    if (!groups.has(name)) groups.set(name, []);
    groups.get(name).push(book);
  }
  for (const folder of folders) if (!groups.has(folder)) groups.set(folder, []);
  return [...groups]
    .map(([name, members]) => ({ name, books: members, isFolder: folders.includes(name) }))
    .sort((a, b) => (a.name === UNCATEGORISED) - (b.name === UNCATEGORISED) || b.books.length - a.books.length);
}

// Only a picture carried in the page's own memory may become an image's source: a data:image/ or
// blob: address. Anything else (a backup may carry a remote address) is no cover.
export function isImageAddress(value) {
  return typeof value === 'string' && /^(data:image\/|blob:)/i.test(value);
}

// The cover a card shows: the custom cover; in mode "real" the book's own cover; in mode "art" the
// generated one (generate is only called then). null means the placeholder.
export function chooseCover(record, coverMode, generate) {
  let chosen = null;
  if (record.customCover) chosen = record.customCover;
  else if (coverMode === 'real') chosen = record.cover || null;
  else if (coverMode === 'art') chosen = generate(record);
  return isImageAddress(chosen) ? chosen : null;
}

// The storage badge of a card: a location-only book opened in this run, one whose file must be
// picked, or a book whose bytes are stored.
export function storageBadge(record, inSessionCache) {
  if (!record.needsReopen) return { text: '💾 SAVED', kind: 'saved' };
  return inSessionCache ? { text: '✓ SESSION', kind: 'session' } : { text: '📂 SELECT FILE', kind: 'missing' };
}

// "12.3 MB" for a size in bytes (missing counts as 0).
export function sizeText(bytes) {
  const size = Number(bytes);
  return `${(Number.isFinite(size) && size > 0 ? size / MIB : 0).toFixed(1)} MB`;
}
