// The library record and its row of table `library`: the columns in table order, how each field is
// written and read, and the statements that write them. Every value travels as a bound parameter;
// the statement texts hold nothing but the fixed column names below.

// kind: how a value is stored and read back.
//   key      as it is
//   text     null when empty or absent
//   optional null when empty, absent or 0 (a catalogue id of 0 names no book)
//   count    0 when absent or 0
//   page     1 when absent or 0 (pages count from 1)
//   list     JSON text of a list, an empty list when absent or unreadable
//   flag     1 or 0; true when non-zero
export const LIBRARY_COLUMNS = Object.freeze([
  { field: 'id', column: 'id', kind: 'key' },
  { field: 'name', column: 'name', kind: 'key' },
  { field: 'title', column: 'title', kind: 'text' },
  { field: 'author', column: 'author', kind: 'text' },
  { field: 'fileType', column: 'file_type', kind: 'text' },
  { field: 'size', column: 'size', kind: 'count' },
  { field: 'addedAt', column: 'added_at', kind: 'count' },
  { field: 'lastOpened', column: 'last_opened', kind: 'count' },
  { field: 'lastPage', column: 'last_page', kind: 'page' },
  { field: 'totalPages', column: 'total_pages', kind: 'count' },
  { field: 'wordCount', column: 'word_count', kind: 'count' },
  { field: 'cover', column: 'cover', kind: 'text' },
  { field: 'folder', column: 'folder', kind: 'text' },
  { field: 'subjects', column: 'subjects', kind: 'list' },
  { field: 'contentHash', column: 'content_hash', kind: 'text' },
  { field: 'needsReopen', column: 'needs_reopen', kind: 'flag' },
  { field: '_diskStored', column: 'disk_stored', kind: 'flag' },
  { field: '_fromOrvl', column: 'from_orvl', kind: 'flag' },
  { field: '_orvlSource', column: 'orvl_source', kind: 'text' },
  { field: 'gutId', column: 'gut_id', kind: 'optional' },
  { field: 'readStatus', column: 'read_status', kind: 'text' },
  { field: 'customCover', column: 'custom_cover', kind: 'text' },
  { field: 'modifiedAt', column: 'modified_at', kind: 'count' },
]);

const BY_FIELD = new Map(LIBRARY_COLUMNS.map((entry) => [entry.field, entry]));

function isEmpty(value) {
  return value === undefined || value === null || value === '';
}

function toColumn(kind, value) {
  switch (kind) {
    case 'key':
      return value === undefined ? null : value;
    case 'text':
      return isEmpty(value) ? null : value;
    case 'optional':
      return isEmpty(value) || value === 0 ? null : value;
    case 'count':
      return isEmpty(value) ? 0 : Number(value) || 0;
    case 'page':
      return Number(value) || 1;
    case 'list':
      return JSON.stringify(Array.isArray(value) ? value : []);
    case 'flag':
      return value ? 1 : 0;
    default:
      throw new TypeError(`unknown column kind ${kind}`);
  }
}

function parseList(text) {
  if (typeof text !== 'string' || !text) return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

function fromColumn(kind, value) {
  switch (kind) {
    case 'count':
      return Number(value) || 0;
    case 'page':
      return Number(value) || 1;
    case 'list':
      return parseList(value);
    case 'flag':
      return Number(value) !== 0 && value !== null && value !== undefined;
    case 'text':
    case 'optional':
      return isEmpty(value) ? null : value;
    default:
      return value === undefined ? null : value;
  }
}

// The record's own fields, changed by the reader: a change of one of them on this machine dates the
// record (`modifiedAt`), and a cloud copy replaces them only when it was changed later. The last
// opening and the page reached are not among them: they merge by the later opening.
export const OWN_FIELDS = Object.freeze(['title', 'author', 'folder', 'readStatus', 'cover', 'customCover', 'needsReopen', '_diskStored', 'subjects']);

const stored = (field, value) => JSON.stringify(toColumn(BY_FIELD.get(field).kind, value));
const changesOwnFields = (current, next) => OWN_FIELDS.some((field) => Object.hasOwn(next, field) && stored(field, next[field]) !== stored(field, current?.[field]));

// The change time a write of `next` over `current` (null for a new record) leaves. A write that
// brings a later time of its own (a cloud copy changed later elsewhere, a new record with its date)
// keeps it; one that changes an own field is dated now, never earlier than the time it replaces;
// any other keeps the current time.
export function modifiedAtAfter(current, next, now) {
  const before = Number(current?.modifiedAt) || 0;
  const given = Number(next.modifiedAt);
  if (!current) return Object.hasOwn(next, 'modifiedAt') && Number.isFinite(given) ? given : now;
  if (given > before) return given;
  return changesOwnFields(current, next) ? Math.max(now, before + 1) : before;
}

// The values of the record for PUT_SQL's placeholders, in column order.
export function recordToRow(record) {
  return LIBRARY_COLUMNS.map(({ field, kind }) => toColumn(kind, record?.[field]));
}

// A row as the sql plugin answers it (an object keyed by column name) as a record.
export function rowToRecord(row) {
  const record = {};
  for (const { field, column, kind } of LIBRARY_COLUMNS) record[field] = fromColumn(kind, row[column]);
  return record;
}

export const PUT_SQL = `INSERT OR REPLACE INTO library (${LIBRARY_COLUMNS.map((c) => c.column).join(', ')}) VALUES (${LIBRARY_COLUMNS.map(() => '?').join(', ')})`;
export const GET_SQL = 'SELECT * FROM library WHERE id = ?';
export const GET_ALL_SQL = 'SELECT * FROM library ORDER BY last_opened DESC';
export const DELETE_SQL = 'DELETE FROM library WHERE id = ?';
export const CLEAR_SQL = 'DELETE FROM library';

// An UPDATE of only the named fields of one record, so that two changes of different fields of the
// same record never undo each other. The id itself cannot be changed this way.
export function updateStatement(id, fields) {
  const entries = Object.entries(fields ?? {});
  if (entries.length === 0) return null;
  const assignments = [];
  const values = [];
  for (const [field, value] of entries) {
    const entry = BY_FIELD.get(field);
    if (!entry || entry.field === 'id') throw new TypeError(`a library record has no changeable field "${field}"`);
    assignments.push(`${entry.column} = ?`);
    values.push(toColumn(entry.kind, value));
  }
  return { query: `UPDATE library SET ${assignments.join(', ')} WHERE id = ?`, values: [...values, id] };
}
