// The checks every highlight and bookmark from outside passes (a backup import, a bundle's
// annotations, a cloud pull) before it reaches the reader's lists or storage. Each field is held to
// its type and size; fields the record type does not have are dropped; a record that fails is left
// out with the reason, and the others go on. Nothing here walks into a value: a field that should be
// a text or a number and holds an object fails at once, however deep the object is nested.

import { COLOR_KEYS } from '../annotations/highlight-records.js';
import { TAG_MAX_LENGTH } from '../annotations/notes-model.js';
import { BOOK_TYPES } from '../library/book-types.js';

export const RECORD_LIMITS = Object.freeze({
  id: 64,
  bookKey: 255,
  text: 100_000,
  href: 2_048,
  tags: 100,
  tag: TAG_MAX_LENGTH,
  time: 64,
  source: 1_024,
});

const grouped = (n) => n.toLocaleString('en-US');

// Each check answers null when the value passes, else what is wrong with it.
const textUpTo = (max) => (value) => {
  if (typeof value !== 'string') return 'is not a text';
  return value.length > max ? `is longer than ${grouped(max)} characters` : null;
};
const keyText = (value) => (value === '' ? 'is empty' : textUpTo(RECORD_LIMITS.bookKey)(value));
const nullable = (check) => (value) => (value === null ? null : check(value));

function recordId(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? null : 'is not a finite number';
  if (typeof value === 'string') return value !== '' && value.length <= RECORD_LIMITS.id ? null : `is not a text of 1 to ${RECORD_LIMITS.id} characters`;
  return 'is neither a number nor a text';
}

const wholeFrom = (least) => (value) => (Number.isInteger(value) && value >= least ? null : `is not a whole number from ${least}`);

function time(value) {
  if (typeof value !== 'string' || value.length > RECORD_LIMITS.time) return 'is not a time';
  return Number.isNaN(Date.parse(value)) ? 'is not a time' : null;
}

const oneOf = (allowed) => (value) => (allowed.includes(value) ? null : `is not one of ${allowed.join(', ')}`);

function tagList(value) {
  if (!Array.isArray(value)) return 'is not a list';
  if (value.length > RECORD_LIMITS.tags) return `holds more than ${RECORD_LIMITS.tags} tags`;
  const tagCheck = textUpTo(RECORD_LIMITS.tag);
  return value.every((tag) => tagCheck(tag) === null && tag !== '') ? null : `holds a tag that is not a text of 1 to ${RECORD_LIMITS.tag} characters`;
}

const flag = (value) => (typeof value === 'boolean' ? null : 'is not true or false');

const REQUIRED = 'required';
const OPTIONAL = 'optional';

// field, whether it must be present, its check. A missing or null optional field is left out; the
// checks of the fields that may be null accept it.
const HIGHLIGHT_FIELDS = Object.freeze([
  ['id', REQUIRED, recordId],
  ['bookKey', OPTIONAL, keyText],
  ['text', REQUIRED, textUpTo(RECORD_LIMITS.text)],
  ['color', OPTIONAL, oneOf(COLOR_KEYS)],
  ['page', REQUIRED, wholeFrom(1)],
  ['epubHref', OPTIONAL, nullable(textUpTo(RECORD_LIMITS.href))],
  ['note', OPTIONAL, textUpTo(RECORD_LIMITS.text)],
  ['tags', OPTIONAL, tagList],
  ['ts', OPTIONAL, time],
  ['occurrence', OPTIONAL, nullable(wholeFrom(0))],
  ['_integrated', OPTIONAL, flag],
  ['_integratedFrom', OPTIONAL, textUpTo(RECORD_LIMITS.source)],
]);

const FILE_TYPES = Object.freeze(Object.keys(BOOK_TYPES).filter((type) => type !== 'orvl'));

const BOOKMARK_FIELDS = Object.freeze([
  ['id', REQUIRED, recordId],
  ['bookKey', OPTIONAL, keyText],
  ['label', OPTIONAL, textUpTo(RECORD_LIMITS.text)],
  ['page', REQUIRED, wholeFrom(1)],
  ['fileType', OPTIONAL, nullable(oneOf(FILE_TYPES))],
  ['epubHref', OPTIONAL, nullable(textUpTo(RECORD_LIMITS.href))],
  ['ts', OPTIONAL, time],
]);

// A Saved item copies a catalogue or search card: texts, numbers, lists of names.
const authorList = (value) => {
  if (!Array.isArray(value)) return 'is not a list';
  if (value.length > RECORD_LIMITS.tags) return `holds more than ${RECORD_LIMITS.tags} names`;
  return value.every((name) => textUpTo(RECORD_LIMITS.source)(name) === null) ? null : `holds a name that is not a text of at most ${grouped(RECORD_LIMITS.source)} characters`;
};
const year = (value) => (Number.isFinite(value) ? null : textUpTo(RECORD_LIMITS.id)(value));
const address = textUpTo(RECORD_LIMITS.href);

const SAVED_ITEM_FIELDS = Object.freeze([
  ['source', REQUIRED, textUpTo(RECORD_LIMITS.id)],
  ['id', OPTIONAL, nullable(address)],
  ['title', OPTIONAL, textUpTo(RECORD_LIMITS.source)],
  ['authors', OPTIONAL, authorList],
  ['year', OPTIONAL, year],
  ['venue', OPTIONAL, textUpTo(RECORD_LIMITS.source)],
  ['pdfUrl', OPTIONAL, address],
  ['absUrl', OPTIONAL, address],
  ['url', OPTIONAL, address],
  ['epubUrl', OPTIONAL, address],
  ['cover', OPTIONAL, nullable(address)],
  ['savedAt', OPTIONAL, wholeFrom(0)],
]);

const NULL_KEPT = new Set(['epubHref', 'occurrence', 'fileType', 'cover']);

const isPlainObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);

function checkRecord(kind, fields, value) {
  if (!isPlainObject(value)) return { reason: `a ${kind} is not a record` };
  const record = {};
  for (const [field, need, check] of fields) {
    const present = Object.hasOwn(value, field) && value[field] !== undefined;
    const given = present ? value[field] : undefined;
    if (!present || (given === null && !NULL_KEPT.has(field))) {
      if (need === REQUIRED) return { reason: `a ${kind}'s ${field} is missing` };
      continue;
    }
    const problem = check(given);
    if (problem) return { reason: `a ${kind}'s ${field} ${problem}` };
    record[field] = Array.isArray(given) ? [...given] : given;
  }
  return { record };
}

// Each answers { record } (a new object holding only the known fields) or { reason }.
export const checkHighlight = (value) => checkRecord('highlight', HIGHLIGHT_FIELDS, value);
export const checkBookmark = (value) => checkRecord('bookmark', BOOKMARK_FIELDS, value);
export const checkSavedItem = (value) => checkRecord('Saved item', SAVED_ITEM_FIELDS, value);

// The most records of one list a backup or a bundle adds: far more than anyone marks, far fewer than
// a list the page cannot draw or the local storage cannot hold.
export const MAX_INCOMING_RECORDS = 20_000;

function checkInto(values, from, to, check, into) {
  for (let index = from; index < to; index += 1) {
    const checked = check(values[index]);
    if (checked.record) into.records.push(checked.record);
    else into.refused.push(checked.reason);
  }
}

function refusePast(values, read, max, into) {
  if (values.length <= read) return into;
  const reason = `a list holds more than ${grouped(max)} records`;
  for (let index = read; index < values.length; index += 1) into.refused.push(reason);
  return into;
}

// The records of a list that pass, in order, and the reason of each that does not; records past the
// first `max` are not read, each refused for that. A value that is not a list holds no records.
export function checkedRecords(list, check, max = MAX_INCOMING_RECORDS) {
  const values = Array.isArray(list) ? list : [];
  const read = Math.min(values.length, max);
  const into = { records: [], refused: [] };
  checkInto(values, 0, read, check, into);
  return refusePast(values, read, max, into);
}

// Records checked between two pauses of a long list.
export const CHECKED_AT_ONCE = 2_000;

// The same for a long list, with `pause()` awaited after each CHECKED_AT_ONCE records (the page's
// turn between them).
export async function checkedRecordsInSlices(list, check, pause, max = MAX_INCOMING_RECORDS) {
  const values = Array.isArray(list) ? list : [];
  const read = Math.min(values.length, max);
  const into = { records: [], refused: [] };
  for (let from = 0; from < read; from += CHECKED_AT_ONCE) {
    checkInto(values, from, Math.min(from + CHECKED_AT_ONCE, read), check, into);
    if (from + CHECKED_AT_ONCE < read) await pause();
  }
  return refusePast(values, read, max, into);
}

// The reasons once each, for a status line: the first few, and how many more.
export function reasonsText(reasons, shown = 3) {
  const distinct = [...new Set(reasons)];
  const more = distinct.length - shown;
  return distinct.slice(0, shown).join('; ') + (more > 0 ? `; and ${more} more` : '');
}
