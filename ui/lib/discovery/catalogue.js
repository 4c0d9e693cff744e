// The public-domain catalogue: its listing addresses, subject rules, and the texts and fields a
// catalogue book's card and download need. Catalogue answers are untrusted: every field is checked
// for its type before use.

const text = (value) => (typeof value === 'string' ? value : '');

// Catalogue subject headings mapped onto the program's subject names; the first matching rule wins.
export const GB_SUBJECT_RULES = [
  [['detective', 'mystery', 'crime fiction'], 'Crime & Mystery'],
  [['science fiction'], 'Science Fiction'],
  [['love stories', 'romance'], 'Romance'],
  [['historical fiction'], 'Historical Fiction'],
  [['adventure'], 'Adventure'],
  [['philosophy'], 'Philosophy 101'],
  [['economics', 'political economy'], 'Economics 101'],
  [['psychology', 'psychiatry'], 'Psychology 101'],
  [['history'], 'Modern History'],
  [['biology', 'natural history'], 'Biology 101'],
  [['physics', 'astronomy'], 'Physics 101'],
  [['mathematics'], 'Mathematics'],
  [['ethics', 'moral'], 'Ethics & Morality'],
  [['political science', 'politics'], 'Political Science'],
  [['sociology'], 'Sociology'],
  [['poetry'], 'Poetry & Verse'],
  [['religion', 'christianity', 'bible'], 'Religious Studies'],
  [['travel'], 'Geography'],
  [['children', 'juvenile'], "Children's"],
  [['war'], 'War & Conflict'],
  [['satire'], 'Literature & Fiction'],
];

const FALLBACK_LABEL_LIMIT = 30;

export function parseGbSubjects(headings) {
  const list = (Array.isArray(headings) ? headings : []).map(text);
  const labels = [];
  for (const heading of list) {
    const lower = heading.toLowerCase();
    const rule = GB_SUBJECT_RULES.find(([patterns]) => patterns.some((pattern) => lower.includes(pattern)));
    if (rule && !labels.includes(rule[1])) labels.push(rule[1]);
  }
  if (labels.length || !list.length) return labels;
  const first = list[0].split(' -- ')[0].trim();
  return first && first.length < FALLBACK_LABEL_LIMIT ? [first] : [];
}

function booksAddress(base, pairs) {
  const query = pairs.map(([key, value]) => `${key}=${encodeURIComponent(value)}`).join('&');
  return `${String(base).replace(/\/+$/, '')}/books/?${query}`;
}

export const gbPopularUrl = (base) => booksAddress(base, [['sort', 'popular'], ['languages', 'en']]);
export const gbTopicUrl = (base, words) => booksAddress(base, [['topic', words], ['languages', 'en'], ['sort', 'popular']]);
export const gbSearchUrl = (base, words) => booksAddress(base, [['search', words], ['languages', 'en']]);

const authorsOf = (book) => (Array.isArray(book?.authors) ? book.authors.filter((a) => a && typeof a === 'object') : []);

// "Austen, Jane" reads "Jane Austen"; a name with no comma or with several is left as it is.
export function givenNameFirst(name) {
  const parts = text(name).split(', ');
  return parts.length === 2 ? `${parts[1]} ${parts[0]}` : text(name);
}

const isYear = (value) => Number.isInteger(value);

export function gbAuthorLine(book) {
  const authors = authorsOf(book);
  let line = authors.map((author) => givenNameFirst(author.name)).join(', ');
  const first = authors[0];
  if (first && isYear(first.birth_year)) line += ` (${first.birth_year}–${isYear(first.death_year) ? first.death_year : ''})`;
  return line;
}

export function gbDownloadText(count) {
  return count > 1000 ? `${Math.round(count / 1000)}k` : String(count);
}

const formatsOf = (book) => (book?.formats && typeof book.formats === 'object' ? book.formats : {});
const formatAddress = (book, type) => text(formatsOf(book)[type]);

export function gbEpubUrl(book) {
  return formatAddress(book, 'application/epub+zip');
}

export function gbTextUrl(book) {
  const formats = formatsOf(book);
  const any = Object.keys(formats).find((type) => type.startsWith('text/plain') && text(formats[type]));
  return formatAddress(book, 'text/plain; charset=utf-8') || formatAddress(book, 'text/plain; charset=us-ascii') || (any ? formats[any] : '');
}

export const gbJpegCover = (book) => formatAddress(book, 'image/jpeg');
export const gbCoverUrl = (book) => gbJpegCover(book) || formatAddress(book, 'image/png');

const gbId = (book) => (Number.isInteger(book?.id) ? book.id : null);

// The Saved-list item that a catalogue card's heart stands for.
export function gbReadingListItem(book) {
  const id = gbId(book);
  const first = authorsOf(book)[0];
  return {
    source: 'gutenberg',
    id: id === null ? null : `gb-${id}`,
    title: text(book?.title),
    authors: authorsOf(book).map((author) => text(author.name)),
    year: first && isYear(first.birth_year) ? first.birth_year : '',
    venue: '',
    url: gbEpubUrl(book) || gbTextUrl(book),
    epubUrl: gbEpubUrl(book),
    cover: gbCoverUrl(book),
  };
}

// The catalogue metadata a downloaded book's library record takes.
export function gbPendingMeta(book) {
  return {
    title: text(book?.title),
    author: authorsOf(book).map((author) => givenNameFirst(author.name)).join(', '),
    gutId: gbId(book) ?? 0,
    subjects: parseGbSubjects(book?.subjects).slice(0, 5),
    cover: gbJpegCover(book),
  };
}

// A catalogue book rebuilt from a Saved-list item, for opening it again.
export function gbBookFromItem(item) {
  const id = /^gb-(\d+)$/.exec(text(item?.id));
  const formats = {};
  if (text(item?.cover)) formats['image/jpeg'] = item.cover;
  return {
    id: id ? Number(id[1]) : null,
    title: text(item?.title),
    authors: (Array.isArray(item?.authors) ? item.authors : []).map((name) => ({ name: text(name) })),
    subjects: [],
    formats,
  };
}

export function gbFileName(title, format) {
  return `${(text(title) || 'book').replace(/[^A-Za-z0-9]/g, '_').slice(0, 40)}_gutenberg.${format}`;
}
