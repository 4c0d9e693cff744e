// The checks a backup's values pass before they reach the local data: a backup is outside input,
// held to the rules the program's own settings are read with at start.

import { COLOR_KEYS } from '../annotations/highlight-records.js';
import { FONT_FAMILIES, NUMBER_SETTINGS, THEMES, parseNumberSetting } from '../chrome/typography.js';
import { HL_STYLES } from '../annotations/mark-css.js';
import { BOOK_TYPES } from '../library/book-types.js';

export const MAX_LABEL_LENGTH = 24;
export const MAX_CACHED_TEXT_LENGTH = 500_000;
// A book id names the host's file of the book: one plain file name.
const MAX_BOOK_ID_LENGTH = 255;
const MAX_VOICE_NAME_LENGTH = 200;

// Only a-z, 0-9 and "_", ending in "_" and the decimal size.
export function isBookIdShape(id) {
  return typeof id === 'string' && id.length <= MAX_BOOK_ID_LENGTH && /^[a-z0-9_]*_[0-9]+$/.test(id);
}

const oneOf = (allowed) => (text) => (allowed.includes(text) ? text : null);
const numberText = (range) => (text) => {
  const value = parseNumberSetting(text, range);
  return value === null ? null : String(value);
};

// The ten settings of a backup in their order: the settings key, the value exported when nothing is
// stored, and the check an incoming text passes (null: not stored).
export const BACKUP_SETTINGS = Object.freeze([
  { name: 'defaultStorage', key: 'orvel_default_storage', fallback: null, check: oneOf(['local', 'locate']) },
  { name: 'coverMode', key: 'orvel_cover_mode', fallback: 'art', check: oneOf(['art', 'real']) },
  { name: 'readingStrip', key: 'orvel_reading_strip', fallback: 'on', check: oneOf(['on', 'off']) },
  { name: 'theme', key: 'orvel_theme', fallback: 'light', check: oneOf(THEMES) },
  { name: 'fontSize', key: NUMBER_SETTINGS.fontSize.key, fallback: null, check: numberText(NUMBER_SETTINGS.fontSize) },
  { name: 'fontFamily', key: 'orvel_font_family', fallback: null, check: oneOf(FONT_FAMILIES) },
  { name: 'lineHeight', key: NUMBER_SETTINGS.lineHeight.key, fallback: null, check: numberText(NUMBER_SETTINGS.lineHeight) },
  { name: 'maxWidth', key: NUMBER_SETTINGS.maxWidth.key, fallback: null, check: numberText(NUMBER_SETTINGS.maxWidth) },
  { name: 'ttsVoice', key: 'orvel_tts_voice', fallback: null, check: (text) => (text.length <= MAX_VOICE_NAME_LENGTH ? text : null) },
  { name: 'hlStyle', key: 'orvel_hl_style', fallback: 'fill', check: oneOf(HL_STYLES) },
]);

// The incoming settings (own keys only) that pass, as [setting, text] in the table's order.
export function acceptedSettings(settings) {
  const accepted = [];
  for (const setting of BACKUP_SETTINGS) {
    const value = Object.hasOwn(settings, setting.name) ? settings[setting.name] : undefined;
    if (typeof value !== 'string' || value === '') continue;
    const checked = setting.check(value);
    if (checked !== null) accepted.push([setting, checked]);
  }
  return accepted;
}

// The labels of the four colours that are non-empty texts, cut to the editor's length.
export function acceptedLabels(labels) {
  const accepted = {};
  for (const color of COLOR_KEYS) {
    const label = Object.hasOwn(labels, color) ? labels[color] : undefined;
    if (typeof label === 'string' && label.trim() !== '') accepted[color] = label.slice(0, MAX_LABEL_LENGTH);
  }
  return accepted;
}

export function isCachedText(text) {
  return typeof text === 'string' && text.length <= MAX_CACHED_TEXT_LENGTH;
}

// The longest text of a book entry's fields: a title or a file name no book reaches; a cover is an
// image as a data address.
export const MAX_ENTRY_TEXT = 1_024;
const MAX_HASH_LENGTH = 64;
const MAX_COVER_LENGTH = 1_000_000;
const MAX_SUBJECTS = 100;

const textUpTo = (max) => (value) => typeof value === 'string' && value.length <= max;
const orNull = (valid) => (value) => value === null || valid(value);
const isCount = (value) => typeof value === 'number' && Number.isFinite(value) && value >= 0;
const isSubjectList = (value) => Array.isArray(value) && value.length <= MAX_SUBJECTS && value.every(textUpTo(MAX_ENTRY_TEXT));
const BOOK_FILE_TYPES = Object.freeze(Object.keys(BOOK_TYPES).filter((type) => type !== 'orvl'));

// The book entry's fields in their order, each with the type and length it must have; needsReopen
// is written only into new records.
export const BOOK_ENTRY_FIELDS = Object.freeze([
  ['id', textUpTo(MAX_BOOK_ID_LENGTH)], ['name', textUpTo(MAX_ENTRY_TEXT)], ['title', orNull(textUpTo(MAX_ENTRY_TEXT))],
  ['contentHash', orNull(textUpTo(MAX_HASH_LENGTH))], ['folder', orNull(textUpTo(MAX_ENTRY_TEXT))], ['subjects', isSubjectList],
  ['fileType', (value) => BOOK_FILE_TYPES.includes(value)], ['size', isCount], ['addedAt', isCount], ['lastOpened', isCount],
  ['lastPage', isCount], ['totalPages', isCount], ['wordCount', isCount], ['needsReopen', (v) => typeof v === 'boolean'],
  ['cover', orNull(textUpTo(MAX_COVER_LENGTH))], ['readStatus', orNull(textUpTo(MAX_HASH_LENGTH))], ['modifiedAt', isCount],
]);

// { fields, reason }: the fields of an entry that have their type and length (needsReopen left
// out), and, when any was left out, the reason naming the first (else null).
export function checkedEntryFields(entry) {
  const fields = {};
  let reason = null;
  for (const [field, valid] of BOOK_ENTRY_FIELDS) {
    if (field === 'needsReopen' || !Object.hasOwn(entry, field) || entry[field] === undefined) continue;
    if (valid(entry[field])) fields[field] = entry[field];
    else reason ??= `a book record's ${field} was left out: it is not of its type and length`;
  }
  return { fields, reason };
}
