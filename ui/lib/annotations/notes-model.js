// The pure rules of the notes tab: tag texts and the master tag list, the colour labels read over
// their defaults, how a notes item shows its record, and which margin marks each page gets.

import { COLOR_KEYS, DEFAULT_HL_LABELS, bookmarksForBook, highlightsForBook } from './highlight-records.js';

export const TAG_MAX_LENGTH = 30;
export const MAX_TAG_SUGGESTIONS = 8;
export const NOTE_TEXT_MAX = 180;
export const LABEL_MAX_LENGTH = 24;

// A typed tag: lower-case a-z, 0-9, "-", "_" and "#" only (every other character dropped), no
// longer than the input takes. '' when nothing is left.
export function cleanTag(typed) {
  return String(typed ?? '').trim().toLowerCase().replace(/[^a-z0-9\-_#]/g, '').slice(0, TAG_MAX_LENGTH);
}

function isTagText(value) {
  return typeof value === 'string' && value !== '';
}

// A stored tag list that is not an array of texts counts as empty.
export function storedTagList(value) {
  return Array.isArray(value) && value.every(isTagText) ? value : [];
}

function codeUnitOrder(a, b) {
  if (a === b) return 0;
  return a < b ? -1 : 1;
}

// Every tag of every highlight and of the stored list, once each, in code-unit order.
export function mergeAllTags(highlights, storedTags) {
  const all = new Set(storedTagList(storedTags));
  for (const record of highlights ?? []) {
    for (const tag of Array.isArray(record?.tags) ? record.tags : []) {
      if (isTagText(tag)) all.add(tag);
    }
  }
  return [...all].sort(codeUnitOrder);
}

// Master-list tags the target lacks that contain the query, in master-list order, at most 8.
export function tagSuggestions(allTags, targetTags, query) {
  const taken = new Set(Array.isArray(targetTags) ? targetTags : []);
  const wanted = String(query ?? '').toLowerCase();
  return allTags.filter((tag) => !taken.has(tag) && tag.includes(wanted)).slice(0, MAX_TAG_SUGGESTIONS);
}

// The defaults with each stored label of one of the four colours that is a non-empty text.
export function labelsOverDefaults(stored) {
  const labels = { ...DEFAULT_HL_LABELS };
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return labels;
  for (const color of COLOR_KEYS) {
    const label = Object.hasOwn(stored, color) ? stored[color] : undefined;
    if (typeof label === 'string' && label.trim() !== '') labels[color] = label;
  }
  return labels;
}

// What the editor saves for each colour: the trimmed text typed, or the default when it is empty.
export function labelsFromForm(typedByColor) {
  const labels = {};
  for (const color of COLOR_KEYS) {
    const typed = String(typedByColor?.[color] ?? '').trim().slice(0, LABEL_MAX_LENGTH);
    labels[color] = typed || DEFAULT_HL_LABELS[color];
  }
  return labels;
}

// A record's text as its notes item quotes it.
export function noteExcerpt(text) {
  const whole = String(text ?? '');
  const cut = whole.length > NOTE_TEXT_MAX ? `${whole.slice(0, NOTE_TEXT_MAX)}\u2026` : whole;
  return `\u201c${cut}\u201d`;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// "Mar 5" for the local day of an ISO time; '' for a time that cannot be read.
export function shortDate(iso) {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return `${MONTHS[date.getMonth()]} ${date.getDate()}`;
}

export function noteMeta(record) {
  return `Page ${record?.page ?? ''} \u00b7 ${shortDate(record?.ts)}`;
}

function plural(count, word) {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}

// Page number to { highlights, notes, bookmark } for the open book's records.
export function marginGroups(highlights, bookmarks, bookKey) {
  const groups = new Map();
  const groupOf = (page) => {
    const number = Number(page);
    if (!Number.isInteger(number) || number < 1) return null;
    if (!groups.has(number)) groups.set(number, { highlights: [], notes: [], bookmark: null });
    return groups.get(number);
  };
  for (const record of highlightsForBook(highlights, bookKey)) {
    const group = groupOf(record?.page);
    if (!group) continue;
    group.highlights.push(record);
    if (typeof record.note === 'string' && record.note.trim() !== '') group.notes.push(record);
  }
  for (const record of bookmarksForBook(bookmarks, bookKey)) {
    const group = groupOf(record?.page);
    if (group && !group.bookmark) group.bookmark = record;
  }
  return groups;
}

const GLYPH_TOP_PX = 8;
const GLYPH_STEP_PX = 12;

// The glyphs of a PDF page's column, from the top.
export function pdfMarginGlyphs(group) {
  const glyphs = [];
  if (group.highlights.length) glyphs.push({ glyph: '\u25cf', kind: 'hl', title: plural(group.highlights.length, 'highlight') });
  if (group.notes.length) glyphs.push({ glyph: '\u270e', kind: 'note', title: plural(group.notes.length, 'note') });
  if (group.bookmark) glyphs.push({ glyph: '\u2756', kind: 'bm', title: 'Bookmark' });
  return glyphs.map((entry, index) => ({ ...entry, top: GLYPH_TOP_PX + index * GLYPH_STEP_PX }));
}

// The one glyph of a page in the text-page strip, and its height as a percentage.
export function txtMarginGlyph(page, group, pageCount) {
  let glyph = '\u25cf';
  if (group.bookmark) glyph = '\u2756';
  else if (group.notes.length) glyph = '\u270e';
  return { glyph, title: `p.${page}`, topPercent: ((page - 1) / (pageCount || 1)) * 100 };
}
